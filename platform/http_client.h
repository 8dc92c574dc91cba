#pragma once
// HTTP GET with cookies kept for the client's life. Values in, values out.
#include <string>

#include "platform/errors.h"
#include "platform/wait_handler.h"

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

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends one GET of `url` (Windows-1252 text, used exactly as it stands) and
    // returns the body bytes. Throws SocketError for network failures
    // (SocketError::kHostNotFound when the host name cannot be resolved),
    // HttpStatusError for a status outside 2xx, Error for anything else.
    virtual std::string get(const std::string& url) = 0;
    // The same GET, running `whileWaiting` while it waits for the network
    // (platform/wait_handler.h). A GET started from inside `whileWaiting`
    // goes on its own connection. Clients that never wait for long just get().
    virtual std::string getYielding(const std::string& url, const WaitHandler& whileWaiting) {
        (void)whileWaiting;
        return get(url);
    }
    // Closes any connection kept open (once no request is under way). Cookies stay.
    virtual void disconnect() = 0;
};

}  // namespace pelicarta
