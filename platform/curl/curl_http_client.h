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
    void disconnect() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelicarta
