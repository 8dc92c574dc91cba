#pragma once
// FTP servers for the client's tests, each a Python process on 127.0.0.1 with
// an ephemeral port, stopped by its own PID when the object goes.
#include <QProcess>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {

class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Debian's pyftpdlib with one user whose home is `home`; `options` go to
    // tests/servers/ftp_server.py as they are (e.g. "--refuse-backslash").
    void startPyftpdlib(const std::string& user, const std::string& password, const std::string& home,
                        const std::vector<std::string>& options = {});
    // tests/servers/ftp_scripted.py playing `script`; the lines the client
    // sent go to a log in `dir`.
    void startScripted(const std::string& script, const TempDir& dir);

    std::string hostname() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits (bounded) for the scripted server to end, then returns its log.
    std::vector<std::string> finishAndLog();
    void kill();

private:
    void start(const std::string& script, const std::vector<std::string>& args);

    QProcess process_;
    int port_ = 0;
    std::string logPath_;
};

}  // namespace pelicarta::test
