#pragma once
// FtpTransport over Qt sockets, used on one thread: the one its sockets are
// made on, which has a Qt event dispatcher (in the program, the thread of a
// QtThreadRunner, so that no wait runs the window's events). Each call that
// waits processes that thread's events, sleeping until one comes or a tick of
// a few milliseconds passes, and checks its done condition, its time-out and
// the wait hook (the abort check of the FtpLink that runs the client). Needs
// a QCoreApplication. Made for TLS, its sockets are QSslSockets (plain until
// the session asks for TLS); otherwise plain QTcpSockets. Each TLS data
// connection has a TLS context of its own and resumes the control
// connection's session.
#include <QHostAddress>
#include <QList>
#include <QSslError>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "platform/ftp/ftp_transport.h"

namespace pelicarta {

// What a failure of one of the two connections (control, data) says.
struct FtpConnectionTexts;

class QtFtpTransport : public FtpTransport {
public:
    explicit QtFtpTransport(bool tls = false) : tls_(tls) {}
    void useTls(bool tls) override { tls_ = tls; }
    ~QtFtpTransport() override;

    void open(const std::string& host, std::uint16_t port, int timeoutMs) override;
    bool isOpen() override;
    void close() override;
    void send(std::string_view bytes, int timeoutMs) override;
    std::string receive(int timeoutMs) override;
    bool hasUnreadInput() override;

    FtpDataAddress listen() override;
    DataWait acceptData(int timeoutMs) override;
    void sendData(std::string_view bytes, int timeoutMs) override;
    void finishData(int timeoutMs) override;
    void abortData() override;

    void connectData(const FtpDataAddress& offered, int timeoutMs) override;
    std::string receiveData(std::size_t maxBytes, int timeoutMs) override;
    TlsPeer startTls(const std::string& host, int timeoutMs) override;
    TlsPeer secureData(int timeoutMs) override;

private:
    std::unique_ptr<QTcpSocket> newSocket() const;
    void closeLingering();
    // Waits for the TLS handshake that the socket has started.
    void awaitHandshake(QTcpSocket& socket, const FtpConnectionTexts& what, int timeoutMs);
    bool takePendingConnection();
    // Processes the thread's events until done() holds (true) or the
    // time-out has passed (false); runs the wait hook between turns.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    void writeAll(QTcpSocket& socket, std::string_view bytes, const FtpConnectionTexts& what,
                  int timeoutMs);

    std::unique_ptr<QTcpSocket> control_;
    std::unique_ptr<QTcpServer> listener_;
    std::unique_ptr<QTcpSocket> data_;
    QHostAddress peer_;
    bool tls_;
    // A finished TLS data connection, half-closed, until the server answered.
    int lingering_ = -1;
    // What the system's check of the control connection's certificate found.
    QList<QSslError> controlErrors_;
    // The control connection's TLS session as the data connections resume it,
    // taken from the control socket once (asking the socket for it copies its
    // whole configuration, peer certificates included).
    QByteArray controlTicket_;
};

}  // namespace pelicarta
