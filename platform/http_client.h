#pragma once
// HTTP GET with cookies kept for the client's life. Values in, values out.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/errors.h"

namespace pelicarta {

// A reply whose status is outside 2xx; the text is the status line
// ("HTTP/1.1 404 Not Found").
class HttpStatusError : public Error {
public:
    HttpStatusError(int status, const std::string& statusLine)
        : Error(statusLine), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// How a GET started with HttpClient::start ended.
struct HttpOutcome {
    std::string body;
    std::exception_ptr error;  // none: a 2xx reply; else what get() would throw
};

class HttpClient {
public:
    using Done = std::function<void(const HttpOutcome&)>;
    using RequestId = std::uint64_t;

    virtual ~HttpClient() = default;
    // Starts one GET of `url` and returns at once; `done` comes later on the
    // event loop's thread, never inside this call. Requests started one after
    // the other run side by side, each on a connection of its own, with the
    // same cookies. Clients that are not driven by an event loop throw Error.
    virtual RequestId start(const std::string& /*url*/, Done /*done*/) {
        throw Error("Este cliente HTTP n\xE3o trabalha com um la\xE7o de eventos.");
    }
    // Ends a request under way (its connection closed); its `done` never
    // comes. An unknown or ended id is ignored.
    virtual void cancel(RequestId /*id*/) {}
    // Sends one GET of `url` (Windows-1252 text, used exactly as it stands) and
    // returns the body bytes. Throws SocketError for network failures
    // (SocketError::kHostNotFound when the host name cannot be resolved),
    // HttpStatusError for a status outside 2xx, Error for anything else.
    virtual std::string get(const std::string& url) = 0;
    // Closes any connection kept open (once no request is under way). Cookies stay.
    virtual void disconnect() = 0;
};

}  // namespace pelicarta
