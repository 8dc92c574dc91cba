#pragma once
// One of the test servers of tests/servers, run by /usr/bin/python3 on
// 127.0.0.1 with a port the system picks. The script prints its port as its
// first line ("PORT 2121" or "2121"); start() waits for it at most 15 s and
// throws when the script ends or stays silent. The process is stopped by its
// own PID when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace pelicarta::test {

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // `script` is a file name in tests/servers; its error output goes to
    // `errorFile`, or to the test's own when that is empty.
    void start(const std::string& script, const std::vector<std::string>& args,
               const std::string& errorFile = {});
    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    // Waits at most `milliseconds` for the script to end by itself.
    bool waitForExit(int milliseconds);
    void stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace pelicarta::test
