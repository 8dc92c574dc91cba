#pragma once
// The sockets under an FTP session: one control connection and, for each
// transfer, either a listener that accepts one active-mode data connection or
// a passive-mode data connection that the client opens itself; over TLS when
// the session asks for it.
//
// Contract: every call returns within the given time-out. A transport is used
// on one thread, the one that runs its blocking client (a runner's thread in
// the program, never the window's); while a call waits, it handles that
// thread's events (its sockets' among them), and the wait hook runs a few
// milliseconds apart at most: the hook is the client's abort check, and an
// exception from it ends the wait and goes on to the caller. Network failures
// throw SocketError; a failed call leaves the data side closed but does not
// close the control connection (the session decides that).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/ftp/ftp_certificate_check.h"

namespace pelicarta {

struct FtpDataAddress {
    std::array<std::uint8_t, 4> ipv4{};
    std::uint16_t port = 0;
};

class FtpTransport {
public:
    enum class DataWait { Connected, ControlReadable };

    using WaitHook = std::function<void()>;

    virtual ~FtpTransport() = default;

    void setWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }

    // Whether the next connections speak TLS (the session's security
    // option); takes effect at the next open().
    virtual void useTls(bool /*tls*/) {}
    virtual void open(const std::string& host, std::uint16_t port, int timeoutMs) = 0;
    // The transport's own view; a peer's close that has arrived is noticed.
    virtual bool isOpen() = 0;
    virtual void close() = 0;
    virtual void send(std::string_view bytes, int timeoutMs) = 0;
    // At least one byte of the control connection.
    virtual std::string receive(int timeoutMs) = 0;
    // Whether bytes of the control connection have arrived that nobody read
    // yet; does not wait.
    virtual bool hasUnreadInput() = 0;

    // Listens on the control connection's local address, on a free port.
    virtual FtpDataAddress listen() = 0;
    // Waits for one data connection from the control connection's peer
    // address, or until bytes (or the close) arrive on the control connection
    // first. The listener is closed once a connection is taken.
    virtual DataWait acceptData(int timeoutMs) = 0;
    // Returns when all of `bytes` went out.
    virtual void sendData(std::string_view bytes, int timeoutMs) = 0;
    // Reads the data connection until the server closes it or `maxBytes`
    // have come (the rest is dropped with the connection), then closes it.
    virtual std::string receiveData(std::size_t /*maxBytes*/, int /*timeoutMs*/) {
        throw SocketError(SocketError::kOther, "This transport does not read data connections.");
    }
    // Closes the data connection after its last byte (the end of the file).
    virtual void finishData(int timeoutMs) = 0;
    // Drops the listener and the data connection, if any, at once.
    virtual void abortData() = 0;

    // Passive mode: opens the data connection to `offered`'s port. The address
    // used is the control connection's peer, whatever `offered` names: a server
    // behind NAT often names its private address, and an address other than
    // the peer's would let a server aim the client's connections elsewhere.
    virtual void connectData(const FtpDataAddress& offered, int timeoutMs) = 0;

    // TLS on the control connection as the client (after AUTH TLS was
    // accepted), TLS 1.2 or later; `host` is the name the certificate should
    // carry. Returns the server's certificate and what the system's check
    // found; the handshake itself does not refuse a certificate (the session
    // judges it before it sends anything more).
    virtual TlsPeer startTls(const std::string& host, int timeoutMs) = 0;
    // TLS on the open data connection, as the client also in active mode,
    // resuming the control connection's TLS session where the platform can
    // (some servers insist on it). Returns the data connection's certificate.
    virtual TlsPeer secureData(int timeoutMs) = 0;

protected:
    void runWaitHook() {
        if (waitHook_) waitHook_();
    }

private:
    WaitHook waitHook_;
};

}  // namespace pelicarta
