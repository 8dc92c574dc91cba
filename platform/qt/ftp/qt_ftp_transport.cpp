#include "platform/qt/ftp/qt_ftp_transport.h"

#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/errors.h"
#include "platform/ftp/ftp_texts.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {
namespace {

// Longest sleep of a wait: the time-out and the wait hook are checked at least
// this often, also while nothing arrives.
constexpr int kTickMs = 10;

int codeOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return SocketError::kHostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return SocketError::kConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return SocketError::kConnectionReset;
    case QAbstractSocket::SocketTimeoutError:
        return SocketError::kTimedOut;
    default:
        return SocketError::kOther;
    }
}

std::string seconds(int timeoutMs) { return std::to_string((timeoutMs + 999) / 1000) + " s"; }

}  // namespace

// The two connections a failure can name, each with its own sentences
// (Portuguese, Windows-1252; Qt's own error text is Portuguese too once its
// translation is loaded).
struct FtpConnectionTexts {
    const char* silent;  // followed by the seconds waited
    const char* closed;
    const char* failed;  // followed by the socket's error text
    const char* tls;     // followed by the TLS error text
};

namespace {

const FtpConnectionTexts kServer{"Tempo esgotado: o servidor FTP n\xE3o respondeu em ",
                                 "O servidor FTP fechou a conex\xE3o.",
                                 "A conex\xE3o com o servidor FTP falhou: ",
                                 "A negocia\xE7\xE3o TLS com o servidor FTP falhou: "};
const FtpConnectionTexts kData{
    "Tempo esgotado: a conex\xE3o de dados do servidor FTP ficou parada por ",
    "O servidor FTP fechou a conex\xE3o de dados.",
    "A conex\xE3o de dados com o servidor FTP falhou: ",
    "A negocia\xE7\xE3o TLS da conex\xE3o de dados com o servidor FTP falhou: "};

[[noreturn]] void timedOut(const FtpConnectionTexts& what, int timeoutMs) {
    throw SocketError(SocketError::kTimedOut, what.silent + seconds(timeoutMs) + ".");
}

[[noreturn]] void failIo(const QTcpSocket& socket, const FtpConnectionTexts& what, int timeoutMs) {
    const QAbstractSocket::SocketError error = socket.error();
    if (error == QAbstractSocket::SocketTimeoutError ||
        error == QAbstractSocket::UnknownSocketError)
        timedOut(what, timeoutMs);
    if (error == QAbstractSocket::RemoteHostClosedError ||
        socket.state() != QAbstractSocket::ConnectedState)
        throw SocketError(SocketError::kConnectionReset, what.closed);
    throw SocketError(codeOf(error), what.failed + fromQString(socket.errorString()) + ".");
}

// Bytes written but not yet handed to the system. A TLS socket encrypts what
// it is given at once and queues the result apart.
qint64 unsent(const QTcpSocket& socket) {
    const auto* ssl = qobject_cast<const QSslSocket*>(&socket);
    return socket.bytesToWrite() + (ssl != nullptr ? ssl->encryptedBytesToWrite() : 0);
}

// Keeps only the data connections that come from the server's address, and
// judges them as they arrive: a connection the server has already closed (a
// short listing sent whole) no longer tells its peer. For TLS they are
// QSslSockets, still plain: the client side of their TLS starts once the
// server has answered STOR.
class DataListener : public QTcpServer {
public:
    DataListener(QHostAddress server, bool tls) : server_(std::move(server)), tls_(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
        if (socket->setSocketDescriptor(descriptor) &&
            socket->peerAddress().isEqual(server_, QHostAddress::ConvertV4MappedToIPv4)) {
            addPendingConnection(socket);
            return;
        }
        socket->abort();
        delete socket;
    }

private:
    QHostAddress server_;
    bool tls_;
};

QSslConfiguration clientTlsConfiguration(const QSslConfiguration& base) {
    QSslConfiguration config = base;
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // The handshake records what the system's check finds (sslErrors) and goes
    // on; the session judges the certificate before it sends anything more.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Keeps the session so that the data connections can resume it.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    return config;
}

CertificateProblem problemOf(const QList<QSslError>& errors) {
    if (errors.isEmpty()) return CertificateProblem::None;
    auto has = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        for (const QSslError& e : errors)
            for (QSslError::SslError kind : kinds)
                if (e.error() == kind) return true;
        return false;
    };
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain}))
        return CertificateProblem::SelfSigned;
    if (has({QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted}))
        return CertificateProblem::UnknownIssuer;
    if (has({QSslError::CertificateExpired})) return CertificateProblem::Expired;
    if (has({QSslError::CertificateNotYetValid})) return CertificateProblem::NotYetValid;
    if (has({QSslError::HostNameMismatch})) return CertificateProblem::HostNameMismatch;
    return CertificateProblem::Other;
}

std::string fingerprintOf(const QSslSocket& socket) {
    const QByteArray digest = socket.peerCertificate().digest(QCryptographicHash::Sha256);
    if (socket.peerCertificate().isNull()) return {};
    return fingerprintOfDigest(
        std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())));
}

}  // namespace

QtFtpTransport::~QtFtpTransport() { close(); }

bool QtFtpTransport::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    const QDeadlineTimer deadline(timeoutMs);
    // The sockets belong to this thread: its dispatcher is what moves them.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) throw Error("O cliente FTP precisa de um la\xE7o de eventos Qt.");
    QTimer tick;
    tick.start(kTickMs);
    for (;;) {
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        runWaitHook();
    }
}

// A peer that closed its end makes the write fail with EPIPE rather than
// kill the program: Qt's socket engine sets SIGPIPE to ignored when it creates
// a socket (the tests that close connections mid-transfer rely on it).
void QtFtpTransport::writeAll(QTcpSocket& socket, std::string_view bytes,
                              const FtpConnectionTexts& what, int timeoutMs) {
    if (socket.state() != QAbstractSocket::ConnectedState)
        throw SocketError(SocketError::kConnectionReset, what.closed);
    if (socket.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        failIo(socket, what, timeoutMs);
    const bool settled = waitUntil(
        [&socket] {
            return unsent(socket) == 0 || socket.state() != QAbstractSocket::ConnectedState;
        },
        timeoutMs);
    if (unsent(socket) == 0) return;
    if (!settled) timedOut(what, timeoutMs);
    failIo(socket, what, timeoutMs);
}

void QtFtpTransport::open(const std::string& host, std::uint16_t port, int timeoutMs) {
    close();
    std::unique_ptr<QTcpSocket> socket = newSocket();
    // PORT can carry only an IPv4 address, so the control connection is IPv4.
    socket->connectToHost(toQString(host), port, QIODevice::ReadWrite,
                          QAbstractSocket::IPv4Protocol);
    QTcpSocket& s = *socket;
    const bool settled = waitUntil(
        [&s] {
            return s.state() == QAbstractSocket::ConnectedState ||
                   s.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    if (s.state() != QAbstractSocket::ConnectedState) {
        const std::string target = host + ":" + std::to_string(port);
        const QAbstractSocket::SocketError error = s.error();
        if (!settled || error == QAbstractSocket::SocketTimeoutError)
            throw SocketError(SocketError::kTimedOut, "N\xE3o foi poss\xEDvel conectar a " +
                                                          target + ": tempo esgotado ap\xF3s " +
                                                          seconds(timeoutMs) + ".");
        throw SocketError(codeOf(error), "N\xE3o foi poss\xEDvel conectar a " + target + ": " +
                                             fromQString(s.errorString()) + ".");
    }
    control_ = std::move(socket);
}

bool QtFtpTransport::isOpen() {
    if (!control_ || control_->state() != QAbstractSocket::ConnectedState) return false;
    // A close by the peer shows only when the socket is read; bytes read here
    // stay buffered for receive().
    if (control_->bytesAvailable() == 0) control_->waitForReadyRead(0);
    return control_->state() == QAbstractSocket::ConnectedState;
}

void QtFtpTransport::close() {
    abortData();
    if (control_) control_->abort();
    control_.reset();
    controlTicket_.clear();
}

void QtFtpTransport::send(std::string_view bytes, int timeoutMs) {
    if (!control_) throw SocketError(SocketError::kConnectionReset, kNotConnected);
    writeAll(*control_, bytes, kServer, timeoutMs);
}

std::string QtFtpTransport::receive(int timeoutMs) {
    if (!control_) throw SocketError(SocketError::kConnectionReset, kNotConnected);
    if (control_->bytesAvailable() == 0) {
        if (control_->state() != QAbstractSocket::ConnectedState)
            throw SocketError(SocketError::kConnectionReset, kServer.closed);
        QTcpSocket& c = *control_;
        const bool settled = waitUntil(
            [&c] { return c.bytesAvailable() > 0 || c.state() != QAbstractSocket::ConnectedState; },
            timeoutMs);
        if (c.bytesAvailable() == 0) {
            if (!settled) timedOut(kServer, timeoutMs);
            failIo(c, kServer, timeoutMs);
        }
    }
    const QByteArray bytes = control_->readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool QtFtpTransport::hasUnreadInput() {
    if (!control_) return false;
    if (control_->bytesAvailable() == 0 && control_->state() == QAbstractSocket::ConnectedState)
        control_->waitForReadyRead(0);
    return control_->bytesAvailable() > 0;
}

FtpDataAddress QtFtpTransport::listen() {
    abortData();
    if (!control_) throw SocketError(SocketError::kConnectionReset, kNotConnected);
    bool ipv4 = false;
    const quint32 local = control_->localAddress().toIPv4Address(&ipv4);
    if (!ipv4)
        throw Error("O modo ativo do FTP precisa de uma conex\xE3o IPv4: escolha o modo passivo.");
    peer_ = control_->peerAddress();
    auto listener = std::make_unique<DataListener>(peer_, tls_);
    listener->setMaxPendingConnections(1);
    if (!listener->listen(QHostAddress(local), 0))
        throw SocketError(SocketError::kOther,
                          "N\xE3o foi poss\xEDvel esperar a conex\xE3o de dados: " +
                              fromQString(listener->errorString()) + ".");
    listener_ = std::move(listener);
    FtpDataAddress address;
    address.ipv4 = {static_cast<std::uint8_t>(local >> 24), static_cast<std::uint8_t>(local >> 16),
                    static_cast<std::uint8_t>(local >> 8), static_cast<std::uint8_t>(local)};
    address.port = listener_->serverPort();
    return address;
}

FtpTransport::DataWait QtFtpTransport::acceptData(int timeoutMs) {
    if (!listener_ || !control_)
        throw SocketError(SocketError::kOther, "Nenhuma conex\xE3o de dados \xE9 esperada.");
    QTcpSocket& c = *control_;
    DataWait result = DataWait::ControlReadable;
    const bool settled = waitUntil(
        [&] {
            if (c.bytesAvailable() > 0 || c.state() != QAbstractSocket::ConnectedState) {
                result = DataWait::ControlReadable;
                return true;
            }
            if (!takePendingConnection()) return false;
            result = DataWait::Connected;
            return true;
        },
        timeoutMs);
    if (settled) return result;
    abortData();
    throw SocketError(SocketError::kTimedOut,
                      "Tempo esgotado: o servidor FTP n\xE3o abriu a conex\xE3o de dados em " +
                          seconds(timeoutMs) + ".");
}

// Takes the first pending connection (the listener keeps only the server's).
bool QtFtpTransport::takePendingConnection() {
    if (!listener_ || !listener_->hasPendingConnections()) return false;
    std::unique_ptr<QTcpSocket> socket(listener_->nextPendingConnection());
    socket->setParent(nullptr);
    data_ = std::move(socket);
    listener_->close();
    listener_.reset();
    return true;
}

void QtFtpTransport::sendData(std::string_view bytes, int timeoutMs) {
    if (!data_)
        throw SocketError(SocketError::kOther, "Nenhuma conex\xE3o de dados est\xE1 aberta.");
    writeAll(*data_, bytes, kData, timeoutMs);
}

// Over TLS the server sends on the data connection too (session tickets after
// the handshake), and a socket closed with unread input is reset, not closed:
// the reset throws away what the server had not read yet, and the server
// takes the stored file as complete. So the connection outlives Qt's close
// (which sends the TLS close_notify first) through a second descriptor, which
// only half-closes it; that one goes once the server has answered
// (abortData), when it has read everything.
void QtFtpTransport::finishData(int timeoutMs) {
    if (!data_)
        throw SocketError(SocketError::kOther, "Nenhuma conex\xE3o de dados est\xE1 aberta.");
    QTcpSocket& d = *data_;
    if (qobject_cast<QSslSocket*>(&d) != nullptr && d.socketDescriptor() >= 0) {
        closeLingering();
        lingering_ = ::dup(static_cast<int>(d.socketDescriptor()));
    }
    d.disconnectFromHost();
    if (!waitUntil([&d] { return d.state() == QAbstractSocket::UnconnectedState; }, timeoutMs))
        timedOut(kData, timeoutMs);
    data_.reset();
    if (lingering_ >= 0) ::shutdown(lingering_, SHUT_WR);
}

std::string QtFtpTransport::receiveData(std::size_t maxBytes, int timeoutMs) {
    if (!data_)
        throw SocketError(SocketError::kOther, "Nenhuma conex\xE3o de dados est\xE1 aberta.");
    QTcpSocket& d = *data_;
    std::string bytes;
    const auto take = [&] {
        const QByteArray chunk = d.read(static_cast<qint64>(maxBytes - bytes.size()));
        bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    };
    const bool ended = waitUntil(
        [&] {
            take();
            return bytes.size() >= maxBytes ||
                   (d.state() != QAbstractSocket::ConnectedState && d.bytesAvailable() == 0);
        },
        timeoutMs);
    if (!ended) timedOut(kData, timeoutMs);
    if (bytes.size() >= maxBytes) {
        d.abort();
    } else {
        d.disconnectFromHost();
    }
    data_.reset();
    return bytes;
}

void QtFtpTransport::closeLingering() {
    if (lingering_ >= 0) ::close(lingering_);
    lingering_ = -1;
}

std::unique_ptr<QTcpSocket> QtFtpTransport::newSocket() const {
    if (tls_) return std::make_unique<QSslSocket>();
    return std::make_unique<QTcpSocket>();
}

void QtFtpTransport::connectData(const FtpDataAddress& offered, int timeoutMs) {
    const std::uint16_t port = offered.port;
    abortData();
    if (!control_) throw SocketError(SocketError::kConnectionReset, kNotConnected);
    const QHostAddress peer = control_->peerAddress();
    data_ = newSocket();
    QTcpSocket& d = *data_;
    d.connectToHost(peer, port);
    const bool settled = waitUntil(
        [&d] {
            return d.state() == QAbstractSocket::ConnectedState ||
                   d.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    if (d.state() == QAbstractSocket::ConnectedState) return;
    const std::string target = fromQString(peer.toString()) + ":" + std::to_string(port);
    const QAbstractSocket::SocketError error = d.error();
    const std::string reason = fromQString(d.errorString());
    abortData();
    if (!settled || error == QAbstractSocket::SocketTimeoutError)
        throw SocketError(SocketError::kTimedOut,
                          "N\xE3o foi poss\xEDvel abrir a conex\xE3o de dados com " + target +
                              ": tempo esgotado ap\xF3s " + seconds(timeoutMs) + ".");
    throw SocketError(codeOf(error), "N\xE3o foi poss\xEDvel abrir a conex\xE3o de dados com " +
                                         target + ": " + reason + ".");
}

void QtFtpTransport::awaitHandshake(QTcpSocket& socket, const FtpConnectionTexts& what,
                                    int timeoutMs) {
    auto& ssl = static_cast<QSslSocket&>(socket);
    const bool settled = waitUntil(
        [&ssl] { return ssl.isEncrypted() || ssl.state() != QAbstractSocket::ConnectedState; },
        timeoutMs);
    if (ssl.isEncrypted()) return;
    if (!settled) timedOut(what, timeoutMs);
    throw SocketError(SocketError::kOther, what.tls + fromQString(ssl.errorString()) + ".");
}

TlsPeer QtFtpTransport::startTls(const std::string& host, int timeoutMs) {
    auto* ssl = qobject_cast<QSslSocket*>(control_.get());
    if (ssl == nullptr) throw Error("O TLS n\xE3o foi ativado nesta conex\xE3o FTP.");
    ssl->setSslConfiguration(clientTlsConfiguration(ssl->sslConfiguration()));
    ssl->setPeerVerifyName(toQString(host));
    controlErrors_.clear();
    controlTicket_.clear();
    QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [this, ssl](const QList<QSslError>& errors) {
        controlErrors_ = errors;
        ssl->ignoreSslErrors();
    });
    ssl->startClientEncryption();
    awaitHandshake(*ssl, kServer, timeoutMs);
    return TlsPeer{fingerprintOf(*ssl), problemOf(controlErrors_)};
}

TlsPeer QtFtpTransport::secureData(int timeoutMs) {
    auto* ssl = qobject_cast<QSslSocket*>(data_.get());
    auto* control = qobject_cast<QSslSocket*>(control_.get());
    if (ssl == nullptr || control == nullptr)
        throw SocketError(SocketError::kOther, "Nenhuma conex\xE3o de dados est\xE1 aberta.");
    QSslConfiguration config = clientTlsConfiguration(ssl->sslConfiguration());
    // The session checks that this certificate is the control connection's.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    // Under TLS 1.3 the session ticket comes after the handshake: it is taken
    // at the first data connection, not at login.
    if (controlTicket_.isEmpty()) controlTicket_ = control->sslConfiguration().sessionTicket();
    config.setSessionTicket(controlTicket_);
    // Each data connection has a TLS context of its own and resumes the
    // control connection's session; none keeps its own session for another.
    config.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    ssl->setSslConfiguration(config);
    ssl->startClientEncryption();
    awaitHandshake(*ssl, kData, timeoutMs);
    return TlsPeer{fingerprintOf(*ssl), CertificateProblem::None};
}

void QtFtpTransport::abortData() {
    closeLingering();
    if (data_) data_->abort();
    data_.reset();
    if (listener_) listener_->close();
    listener_.reset();
}

}  // namespace pelicarta
