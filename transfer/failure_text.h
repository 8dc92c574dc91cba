#pragma once
// The texts with which an upload run reports a failure to the user: what
// happened and what the user can do, in Portuguese. The clients' own failure
// texts are technical (and English); the user reads these instead. A server's
// own reply text (an FTP reply, an HTTP status line) follows in parentheses,
// since it is what the server's administrator will ask for.
#include <cstddef>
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
// The whole text: what happened, what to do, and the server's reply.
std::string failureText(const std::exception& error, RunStep step, const std::string& ftpHost);

// What the entry's row says (its Msg): the error's own text on one line, as
// the server or the site sent it (an FTP reply, an HTTP status line) or as
// the network layer tells it; for a failure of the program's own (a photo
// that cannot be prepared, a certificate refused) a short statement of what
// happened. Whole words, at most kRowMessageLength characters; the whole
// failureText goes to the cell's tooltip and the run's record.
constexpr std::size_t kRowMessageLength = 100;
std::string rowMessage(const std::exception& error, RunStep step);

// `text` on one line, cut after its last whole word that fits in `length`
// characters (with "..." where it was cut).
std::string wholeWordsWithin(const std::string& text, std::size_t length);

}  // namespace pelicarta
