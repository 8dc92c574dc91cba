#pragma once
// tests/servers/ftp_faulty.py on 127.0.0.1 (an ephemeral port): a server that
// speaks the upload run's FTP exchange and breaks it once, at a given point in
// a given way. Stopped by its PID when the object goes.
#include <string>

#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {

class FaultyFtpServer {
public:
    // point and action as the script's help text names them.
    void start(const std::string& point, const std::string& action);
    std::string hostname() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // What the server logged so far (CONNECT, "> command", FAULT ..., STORED ...).
    std::string log() const { return readFile(dir_.file("server.log")); }

private:
    TempDir dir_;
    LoopbackServer server_;
};

}  // namespace pelicarta::test
