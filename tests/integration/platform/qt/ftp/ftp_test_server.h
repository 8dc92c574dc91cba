#pragma once
// FTP servers for the client's tests, each a Python process on 127.0.0.1 with
// an ephemeral port, stopped by its own PID when the object goes.
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {

class FtpTestServer {
public:
    // Debian's pyftpdlib with one user whose home is `home`; `options` go to
    // tests/servers/ftp_server.py as they are (--refuse-backslash, --tls, --log ...).
    void startPyftpdlib(const std::string& user, const std::string& password,
                        const std::string& home, const std::vector<std::string>& options = {});
    // tests/servers/ftp_scripted.py playing `script`; the lines the client
    // sent go to a log in `dir`.
    void startScripted(const std::string& script, const TempDir& dir);

    std::string hostname() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Waits (bounded) for the scripted server to end, then returns its log.
    std::vector<std::string> finishAndLog();
    void kill() { server_.stop(); }

private:
    LoopbackServer server_;
    std::string logPath_;
};

// A self-signed certificate for CN=localhost and its key, both in one PEM
// file `dir`/`name`.pem, made by openssl (installed by the setup script).
std::string makeSelfSignedCertificate(const TempDir& dir, const std::string& name);
// Its SHA-256 fingerprint, "AB:CD:...".
std::string certificateFingerprint(const std::string& pemPath);

}  // namespace pelicarta::test
