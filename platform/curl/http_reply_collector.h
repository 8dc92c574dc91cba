#pragma once
// Collects one HTTP reply as the transfer hands it over: header lines one by
// one (each with its line ending, interim 1xx replies included), then body
// bytes. It keeps the status line of the last reply, bounds what it keeps,
// and says when the transfer is to stop:
//   - the header lines of the exchange pass `maxHeaderBytes`;
//   - the body passes `maxBodyBytes`;
//   - the headers of a final reply with a status outside 2xx are complete
//     (its body is of no use, and waiting for it could only hang).
// After a stop, `stopReason()` tells which; the caller turns it into an error.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelicarta {

// The status code of a status line ("HTTP/1.1 404 Not Found" -> 404), or -1
// when the line is not one.
int parseHttpStatusCode(std::string_view line);

class HttpReplyCollector {
public:
    enum class Stop { None, HeaderTooLarge, BodyTooLarge, FailureStatus };

    HttpReplyCollector(std::size_t maxHeaderBytes, std::size_t maxBodyBytes);

    // false: stop the transfer.
    bool headerLine(std::string_view line);
    bool bodyBytes(std::string_view bytes);

    Stop stopReason() const { return stop_; }
    int status() const { return status_; }
    // As received, without its line ending.
    const std::string& statusLine() const { return statusLine_; }
    bool headersComplete() const { return headersComplete_; }
    const std::string& body() const { return body_; }
    std::string takeBody() { return std::move(body_); }

private:
    std::size_t maxHeaderBytes_;
    std::size_t maxBodyBytes_;
    std::size_t headerBytes_ = 0;
    int status_ = -1;
    std::string statusLine_;
    bool headersComplete_ = false;
    std::string body_;
    Stop stop_ = Stop::None;
};

}  // namespace pelicarta
