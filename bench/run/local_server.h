#pragma once
// A server script of tests/servers run by /usr/bin/python3 on 127.0.0.1 with a
// port the system picks. The port is the last number of the first line the
// script prints. Stopped by its own PID when the object goes (and by the
// kernel if this process dies first).
#include <sys/types.h>

#include <string>
#include <vector>

namespace pelicarta::bench {

class LocalServer {
public:
    // Throws std::runtime_error when the script does not report a port in 15 s.
    LocalServer(const std::string& script, const std::vector<std::string>& args);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return port_; }

private:
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace pelicarta::bench
