#pragma once
// The texts with which an upload run reports a failure to the user: what
// happened and what the user can do, in Portuguese. The clients' own failure
// texts are technical (and English); the user reads these instead. A server's
// own reply text (an FTP reply, an HTTP status line) follows in parentheses,
// since it is what the server's administrator will ask for.
#include <exception>
#include <string>

namespace pelicarta {

// What the run was doing when the failure came.
enum class RunStep {
    Connect,         // opening the FTP connection and logging in
    Prepare,         // making the photo and the thumbnail
    PhotoDirectory,  // entering (or making) the gallery's folder
    SendPhoto,
    Register,  // the registration address on the web site
    ThumbDirectory,
    SendThumb,
};

// `ftpHost` is the server as the settings give it ("name" or "name:port").
std::string failureText(const std::exception& error, RunStep step, const std::string& ftpHost);

}  // namespace pelicarta
