/*
 * Reads HTTP status codes and gathers one reply. Header lines count against one budget, and each
 * status line resets the state. A blank line ends an interim 1xx reply quietly and checks a final
 * reply for 2xx. Body bytes are kept under their own limit, and every false return records a stop
 * reason.
 */
#include "platform/curl/http_reply_collector.h"

namespace pelicarta {
namespace {

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int parseHttpStatusCode(std::string_view line) {
    line = withoutLineEnd(line);
    if (line.substr(0, 5) != "HTTP/") return -1;
    const auto space = line.find(' ');
    // The code must be three digits followed by the end of the line or a space. "HTTP/1.1 404 Not
    // Found" gives 404, while "HTTP/1.1 4040" gives -1.
    if (space == std::string_view::npos || line.size() < space + 4) return -1;
    const std::string_view code = line.substr(space + 1, 3);
    for (const char c : code)
        if (!isDigit(c)) return -1;
    if (line.size() > space + 4 && line[space + 4] != ' ') return -1;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

HttpReplyCollector::HttpReplyCollector(std::size_t maxHeaderBytes, std::size_t maxBodyBytes)
    : maxHeaderBytes_(maxHeaderBytes), maxBodyBytes_(maxBodyBytes) {}

bool HttpReplyCollector::headerLine(std::string_view line) {
    // Line endings and interim replies are counted before any check.
    headerBytes_ += line.size();
    if (headerBytes_ > maxHeaderBytes_) {
        stop_ = Stop::HeaderTooLarge;
        return false;
    }
    if (line.substr(0, 5) == "HTTP/") {
        statusLine_ = std::string(withoutLineEnd(line));
        status_ = parseHttpStatusCode(line);
        headersComplete_ = false;
        return true;
    }
    if (!withoutLineEnd(line).empty()) return true;
    if (status_ >= 100 && status_ < 200) return true;  // interim reply; the final one follows
    headersComplete_ = true;
    // A status of -1 from an unparsable status line also stops here.
    if (status_ < 200 || status_ > 299) {
        stop_ = Stop::FailureStatus;
        return false;
    }
    return true;
}

bool HttpReplyCollector::bodyBytes(std::string_view bytes) {
    // Comparing against the room that is left avoids overflowing a sum, so body_ never passes
    // maxBodyBytes_.
    if (bytes.size() > maxBodyBytes_ - body_.size()) {
        stop_ = Stop::BodyTooLarge;
        return false;
    }
    body_.append(bytes);
    return true;
}

}  // namespace pelicarta
