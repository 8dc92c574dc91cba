#pragma once
// Runs tests/servers/http_server.py on 127.0.0.1 (a port the system picks)
// with the given reply config, and reads back the raw requests it logged.
// The server is stopped by its PID when the object goes.
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {

struct TlsFiles {
    std::string certificate;
    std::string key;
};

class ScriptedHttpServer {
public:
    // configJson: the reply config (see the script's help text).
    explicit ScriptedHttpServer(const std::string& configJson, const TlsFiles& tls = {});

    int port() const { return server_.port(); }
    // "http://127.0.0.1:<port>" (or https), without a trailing "/".
    std::string base() const;
    // The raw request heads received so far, oldest first.
    std::vector<std::string> requests() const;
    // The client's port of each of these requests: one per connection.
    std::vector<int> clientPorts() const;
    // The client's port of each connection that has ended, in the order they ended.
    std::vector<int> closedPorts() const;

private:
    std::vector<std::pair<int, std::string>> log() const;

    TempDir dir_;
    LoopbackServer server_;
    bool tls_ = false;
};

// A parsed request head: its request line and its header lines as written.
struct RequestHead {
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of the one header with that name; "" with `found` false when absent.
    std::string header(const std::string& name, bool* found = nullptr) const;
};
RequestHead parseRequestHead(const std::string& raw);

}  // namespace pelicarta::test
