#include "platform/qt/ftp/data_tls_context.h"

#include <QSslSocket>

#ifdef PELICARTA_SHARED_DATA_TLS
// Qt's private headers use the keywords that this program's build turns off.
#define emit
#include <QtNetwork/private/qsslsocket_p.h>
#undef emit
#include <openssl/ssl.h>
#endif

namespace pelicarta {

DataTlsContext::DataTlsContext() = default;
DataTlsContext::~DataTlsContext() = default;

void DataTlsContext::drop() {
    context_.reset();
    candidate_.reset();
    ticket_.clear();
    session_.clear();
    givenUp_ = false;
    lent_ = false;
}

void DataTlsContext::giveUp() {
    context_.reset();
    candidate_.reset();
    givenUp_ = true;
}

#ifdef PELICARTA_SHARED_DATA_TLS

namespace {

// The first members of the OpenSSL plugin's QSslContext (its header,
// qsslcontext_openssl_p.h, is not installed; the class has no virtual
// functions and these members have led it since Qt 5): the OpenSSL context,
// the private key, and the session that createSsl() hands to SSL_set_session
// for every connection made from it (null until the first one decodes it).
// Checked against qtbase's header; openSslBackend() shares nothing under any
// other Qt version than the one built against, and a Qt that changes these
// members needs this struct checked again before it is built against.
struct OpenSslContextHead {
    SSL_CTX* ctx;
    EVP_PKEY* pkey;
    SSL_SESSION* session;
};

bool openSslBackend() {
    static const bool openSsl = QSslSocket::activeBackend() == QStringLiteral("openssl") &&
                                qstrcmp(qVersion(), QT_VERSION_STR) == 0;
    return openSsl;
}

const OpenSslContextHead& headOf(const std::shared_ptr<QSslContext>& context) {
    return *reinterpret_cast<const OpenSslContextHead*>(context.get());
}

// The id of a session that can be resumed, empty otherwise. A session from a
// ticket has the ticket's digest as its id.
std::string resumableId(const SSL_SESSION* session) {
    if (session == nullptr || SSL_SESSION_is_resumable(session) == 0) return {};
    unsigned int length = 0;
    const unsigned char* id = SSL_SESSION_get_id(session, &length);
    return std::string(reinterpret_cast<const char*>(id), length);
}

// The id of the session in Qt's form of it (DER), decoded once per control
// connection.
std::string resumableId(const QByteArray& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    SSL_SESSION* session = d2i_SSL_SESSION(nullptr, &bytes, der.size());
    std::string id = resumableId(session);
    SSL_SESSION_free(session);
    return id;
}

}  // namespace

bool DataTlsContext::supported() { return openSslBackend(); }

void DataTlsContext::lend(QSslSocket& socket, const QByteArray& controlTicket) {
    lent_ = false;
    if (givenUp_ || controlTicket.isEmpty() || !openSslBackend()) return;
    if (controlTicket != ticket_) {
        const bool first = ticket_.isEmpty();
        drop();
        if (!first) {
            giveUp();
            return;
        }
        ticket_ = controlTicket;
        session_ = resumableId(ticket_);
        if (session_.empty()) {
            giveUp();
            return;
        }
    }
    if (!context_) return;
    // The session the context would offer must be the control connection's,
    // and still resumable.
    if (resumableId(headOf(context_).session) != session_) {
        giveUp();
        return;
    }
    QSslSocketPrivate::checkSettingSslContext(&socket, context_);
    lent_ = QSslSocketPrivate::sslContext(&socket) == context_;
    if (!lent_) giveUp();
}

void DataTlsContext::started(QSslSocket& socket) {
    if (givenUp_ || lent_ || session_.empty()) return;
    std::shared_ptr<QSslContext> own = QSslSocketPrivate::sslContext(&socket);
    if (!own || headOf(own).ctx == nullptr ||
        SSL_CTX_get_ssl_method(headOf(own).ctx) != TLS_client_method()) {
        giveUp();
        return;
    }
    // Off before the handshake ends: with the client cache on, OpenSSL marks
    // a TLS 1.3 session spent once a connection has resumed it, and it keeps
    // every ticket the server sends on the data connections.
    SSL_CTX_set_session_cache_mode(headOf(own).ctx, SSL_SESS_CACHE_OFF);
    candidate_ = std::move(own);
}

void DataTlsContext::finished() {
    if (!candidate_) return;
    // Session sharing is off on the data sockets, so the handshake left the
    // context's session as it was: the control connection's, decoded.
    if (resumableId(headOf(candidate_).session) == session_) context_ = std::move(candidate_);
    candidate_.reset();
}

long DataTlsContext::cachedSessions() const {
    return context_ ? SSL_CTX_sess_number(headOf(context_).ctx) : 0;
}

#else  // Without Qt's private headers every data connection has its own context.

bool DataTlsContext::supported() { return false; }
void DataTlsContext::lend(QSslSocket&, const QByteArray&) {}
void DataTlsContext::started(QSslSocket&) {}
void DataTlsContext::finished() {}
long DataTlsContext::cachedSessions() const { return 0; }

#endif

}  // namespace pelicarta
