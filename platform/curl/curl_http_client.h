#pragma once
// The HTTP client on libcurl. One object serves every request of the main
// window's life and keeps the cookies the site sets, in memory, for that life
// (disconnect() closes connections, not the cookie jar).
//
// What goes on the wire: "GET <target> HTTP/1.1" with the target exactly as it
// stands in the address, Host (with ":port" when the port is not the
// scheme's default), Accept "text/html, */*", User-Agent
// "Mozilla/3.0 (compatible; Indy Library)", Content-Type "text/html", and
// Cookie when the site set any. Redirections are not followed, no proxy is
// used, https checks the server's certificate and name.
//
// Two ways to send a GET, both on curl's multi interface, with the same
// cookies and the same texts for the same failures:
// - start(): on the event loop given to the client. curl's sockets are
//   watched with EventLoop::watch and its time-outs are the loop's timers
//   (curl's multi socket interface); `done` comes from a turn of the loop.
//   Requests run side by side, each on a connection of its own. cancel()
//   removes a request, which closes its connection.
// - get(): driven by the calling thread, which waits inside the call (tools,
//   and work on a runner's thread). These requests keep connections apart
//   from those of start().
// A disconnect() asked for while requests of either kind are under way
// closes the kept connections once the last has ended.
//
// Not thread-safe: one thread at a time, the loop's when there is a loop. The
// loop outlives the client; the client may go while requests are under way
// (their `done` never comes).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/http_client.h"

namespace pelicarta {

struct CurlHttpSettings {
    std::chrono::milliseconds connectTimeout{60000};
    // Longest time without a byte from the server once the request is sent.
    std::chrono::milliseconds readTimeout{60000};
    // Longest time for a whole request, from the connection to the reply's
    // last byte: well above an honest reply, it ends a reply trickled forever.
    std::chrono::milliseconds totalTimeout{300000};
    std::size_t maxHeaderBytes = 64 * 1024;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    // PEM file of trusted certificates; empty: the system's store.
    std::string caFile;
};

class CurlHttpClient final : public HttpClient {
public:
    // Without a loop, start() throws Error; get() works either way.
    explicit CurlHttpClient(CurlHttpSettings settings = CurlHttpSettings(),
                            EventLoop* loop = nullptr);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    RequestId start(const std::string& url, Done done) override;
    void cancel(RequestId id) override;
    std::string get(const std::string& url) override;
    void disconnect() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelicarta
