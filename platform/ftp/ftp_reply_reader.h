#pragma once
// Cuts the bytes of an FTP control connection into replies (RFC 959 4.2).
//
// Contract: feed() takes bytes as they arrive, in pieces of any size; take()
// hands out each complete reply once, in order. A line ends at LF, an optional
// CR before it is dropped. A reply starts with a line of three digits followed
// by a space, a hyphen or the line end; a hyphen opens a multi-line reply,
// which ends only at a line that begins with the same code and a space, so
// inner lines may start with anything. Memory is bounded: a line longer than
// `maxLineBytes` or a reply with more than `maxLines` lines is an error, as is
// a first line that does not start with a code. After an error the reader
// stays failed and holds nothing (the connection is out of step and must be
// dropped).
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/ftp/ftp_reply.h"

namespace pelicarta {

// The server broke the reply format; the text says how.
class FtpReplyFormatError : public Error {
public:
    using Error::Error;
};

class FtpReplyReader {
public:
    struct Limits {
        std::size_t maxLineBytes = 64 * 1024;
        std::size_t maxLines = 1000;
    };

    FtpReplyReader() = default;
    explicit FtpReplyReader(Limits limits) : limits_(limits) {}

    // Throws FtpReplyFormatError (now and on every later call) on bad input.
    void feed(std::string_view bytes);
    std::optional<FtpReply> take();
    // True when take() has a reply to hand out.
    bool ready() const { return !done_.empty(); }
    // True while bytes of an unfinished reply are held.
    bool partial() const { return !line_.empty() || !current_.lines.empty(); }
    void reset();

private:
    void endLine();
    [[noreturn]] void fail(const std::string& text);

    Limits limits_;
    std::string line_;
    FtpReply current_;
    std::deque<FtpReply> done_;
    std::string failure_;
};

}  // namespace pelicarta
