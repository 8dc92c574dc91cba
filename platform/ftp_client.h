#pragma once
// The FTP operations the upload run needs, as a blocking client: every call
// returns once its replies have arrived, so the program runs it on a runner's
// thread (platform/op_runner.h), driven by an FtpLink (platform/ftp_link.h),
// never on the window's. The work handler is called while file bytes go out;
// the wait handler, the abort check, while the client waits for the network.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/ftp/ftp_settings.h"
#include "platform/wait_handler.h"

namespace pelicarta {

// A reply that the operation does not accept; the text carries the reply.
class FtpReplyError : public Error {
public:
    FtpReplyError(int code, const std::string& text) : Error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// An operation that needs the connection found it closed before it began
// (the server or the network dropped it meanwhile). Nothing was sent.
class FtpNotConnected : public Error {
public:
    FtpNotConnected() : Error("Sem conex\xE3o.") {}
};

// A server certificate the client refused (it did not check and its
// fingerprint was not trusted for that host, or it changed).
struct RefusedCertificate {
    std::string host;         // as connected to, without the port
    std::string fingerprint;  // SHA-256, "AB:CD:..."
    bool changed = false;     // another fingerprint was trusted for the host
};

class FtpClient {
public:
    // count: bytes of the current file sent so far.
    using WorkHandler = std::function<void(std::int64_t count)>;

    using WaitHandler = pelicarta::WaitHandler;

    virtual ~FtpClient() = default;
    virtual void setWorkHandler(WorkHandler handler) = 0;
    // The abort check: runs while any operation waits, a few milliseconds
    // apart at most; an exception from it drops the connection and ends the
    // operation with that exception. Clients that never wait for long may
    // ignore it.
    virtual void setWaitHandler(WaitHandler /*handler*/) {}
    // Connects to `host` ("name" or "name:port", port 21 by default), reads the
    // greeting, logs in (USER, PASS after 331), TYPE I, SYST.
    virtual void connect(const std::string& host, const std::string& user,
                         const std::string& password) = 0;
    virtual bool connected() = 0;
    // The security, data mode and trusted certificates of the next connect().
    // Settings that differ from the current ones drop an open connection.
    // Clients without these options ignore them.
    virtual void configure(const FtpSettings& /*settings*/) {}
    // The last certificate refused by connect(), kept until another is.
    virtual std::optional<RefusedCertificate> lastRefusedCertificate() const {
        return std::nullopt;
    }
    // Lists `path` over one data connection (NLST) and returns the names, at
    // most `maxBytes` of the listing read. Clients without listing throw.
    virtual std::string listNames(const std::string& /*path*/, std::size_t /*maxBytes*/) {
        throw Error("Listing is not supported by this FTP client.");
    }
    // Removes an empty directory (RMD); only the connection check asks for it.
    // Clients without it throw.
    virtual void removeDir(const std::string& /*path*/) {
        throw Error("Removing a folder is not supported by this FTP client.");
    }
    virtual void disconnect() = 0;
    virtual void changeDir(const std::string& path) = 0;
    virtual void makeDir(const std::string& path) = 0;
    // Opens `localPath` first (a missing file fails before anything is sent),
    // then PORT, STOR `remoteName` and the bytes over an active data connection.
    virtual void put(const std::string& localPath, const std::string& remoteName) = 0;
};

}  // namespace pelicarta
