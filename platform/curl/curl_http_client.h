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
// Requests run on curl's multi interface, driven by the calling thread: while
// one waits, its wait handler runs every few milliseconds, and a request
// started from inside that handler (the gallery list while a registration
// waits) runs beside it on a connection of its own, with the same cookies;
// each loop drives both. A disconnect() asked for while requests are under
// way closes the kept connections once the last has ended.
//
// Not thread-safe: one thread at a time.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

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
    explicit CurlHttpClient(CurlHttpSettings settings = CurlHttpSettings());
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::string get(const std::string& url) override;
    std::string getYielding(const std::string& url, const WaitHandler& whileWaiting) override;
    void disconnect() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelicarta
