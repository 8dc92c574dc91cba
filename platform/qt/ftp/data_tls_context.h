#pragma once
// The TLS context that the data connections of one control connection share.
//
// Each data connection resumes the control connection's TLS session. Left to
// itself, Qt builds a new OpenSSL context for every QSslSocket and decodes the
// session again from its ASN.1 form (which in OpenSSL 3 decodes the server's
// key through its slow decoder): a large part of the client's TLS work per
// file.
// Qt's private API lets sockets share one context (Qt's own HTTP code does);
// a context keeps the session it decoded and offers that same session to
// every socket made from it.
//
// The contract:
// - The first data connection goes as without sharing; its context is kept
//   once its handshake is over, and the next data connections of the same
//   control connection are made from it.
// - The kept context offers only the control connection's session: a data
//   connection's own handshake never replaces it (the data sockets have
//   session sharing off), and the context keeps no session cache (with it,
//   OpenSSL marks a TLS 1.3 session spent once a connection has resumed it,
//   and it would keep every ticket the server sends on a data connection).
// - Before each data connection the session the context would offer is
//   checked against the control connection's (decoded once per control
//   connection); if it is another or no longer resumable, sharing ends and
//   the next data connections go as without it.
// - drop() when the control connection closes or a new one starts: a context
//   never serves another control connection.
// Without Qt's private headers, or under a TLS backend other than OpenSSL,
// nothing is shared and every call does nothing.
#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <string>

QT_BEGIN_NAMESPACE
class QSslContext;
class QSslSocket;
QT_END_NAMESPACE

namespace pelicarta {

class DataTlsContext {
public:
    DataTlsContext();
    ~DataTlsContext();
    DataTlsContext(const DataTlsContext&) = delete;
    DataTlsContext& operator=(const DataTlsContext&) = delete;

    // Before the socket's handshake: makes it from the kept context, if that
    // offers the session of `controlTicket` (Qt's form of the control
    // connection's session).
    void lend(QSslSocket& socket, const QByteArray& controlTicket);
    // Right after the socket's handshake started.
    void started(QSslSocket& socket);
    // After the socket's handshake succeeded, or failed.
    void finished();
    void failed() { giveUp(); }
    // The control connection closed or another starts: forgets the context
    // and any failure.
    void drop();

    // Whether this build and Qt's TLS backend let data connections share.
    static bool supported();
    // Whether the next data connection is made from a kept context.
    bool sharing() const { return context_ != nullptr; }
    // Sessions that the kept context's OpenSSL cache holds (none, by the
    // contract); 0 when nothing is kept.
    long cachedSessions() const;

private:
    // Stops sharing for the rest of this control connection.
    void giveUp();

    std::shared_ptr<QSslContext> context_;
    // The first data connection's own context, until its handshake is over.
    std::shared_ptr<QSslContext> candidate_;
    QByteArray ticket_;    // the control connection's session, as Qt keeps it
    std::string session_;  // its id
    bool lent_ = false;    // the socket under way is made from context_
    bool givenUp_ = false;
};

}  // namespace pelicarta
