/*
 * Joins the lines with CR LF, none after the last; no lines gives an empty string.
 */
#include "platform/ftp/ftp_reply.h"

namespace pelicarta {

std::string FtpReply::text() const {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += "\r\n";
        out += line;
    }
    return out;
}

}  // namespace pelicarta
