#pragma once
// One FTP reply: its three-digit code and its lines as the server sent them
// (line ends removed). A single-line reply has one line.
#include <string>
#include <vector>

namespace pelicarta {

struct FtpReply {
    int code = 0;
    std::vector<std::string> lines;

    // The lines joined with CR LF, code included ("550 Permission denied.").
    std::string text() const;
};

}  // namespace pelicarta
