#pragma once
// FtpClient over any FtpTransport: sends the fixed command sequence of each
// operation and judges every reply by its code.
//
// Contract:
// - A reply the operation does not accept throws FtpReplyError(code, reply
//   text); the connection stays up.
// - A network failure, a time-out or a malformed reply throws SocketError and
//   drops the connection (the reply stream is out of step), so connected()
//   turns false. A failed login drops it too.
// - Every reply must be complete within the read time-out.
// - A 421 reply (the server closes the control connection) fails as any
//   refused reply does, and drops the connection.
// - A command argument holding a control byte (below 0x20, or 0x7F) fails
//   with Error before anything is sent; the password never appears in a text.
// - put() opens the local file before any command is sent; an exception from
//   the work handler aborts the data connection, drops the control connection
//   and goes on to the caller. The whole store, from PORT to the final reply,
//   must end within the transfer time-out; past it the connection is dropped.
// - A reply already waiting before a command is sent (one no command asked
//   for, or a reply sent twice) means the session is out of step: the
//   connection is dropped and the command fails with SocketError, so that the
//   next operation starts on a new connection.
// - Explicit TLS (FtpSettings::security): AUTH TLS right after the greeting,
//   the certificate judged (ftp_certificate_check.h) before the user name
//   goes out, then PBSZ 0 and PROT P after the login; every data connection
//   is then TLS too and must show the control connection's certificate.
// - Passive mode (FtpSettings::dataMode): EPSV, or PASV once the server
//   answered EPSV with 500 or 502 (remembered until the next connect); the
//   data connection goes to the control connection's peer. With both options
//   off the commands are exactly those of plain active FTP.
// - While it waits, the session runs the wait handler (see FtpClient), its
//   abort check; an exception from it drops the connection and goes on to
//   the caller. An operation called from inside the handler, while another
//   one is under way, fails with Error: the session is never re-entered.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/ftp/ftp_reply_reader.h"
#include "platform/ftp/ftp_settings.h"
#include "platform/ftp/ftp_transport.h"
#include "platform/ftp_client.h"

namespace pelicarta {

class FtpSession : public FtpClient {
public:
    static constexpr std::uint16_t kDefaultPort = 21;
    static constexpr int kServiceClosing = 421;

    explicit FtpSession(std::unique_ptr<FtpTransport> transport, FtpSettings settings = {});

    void setWorkHandler(WorkHandler handler) override;
    void setWaitHandler(WaitHandler handler) override;
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override;
    bool connected() override;
    void configure(const FtpSettings& settings) override;
    std::optional<RefusedCertificate> lastRefusedCertificate() const override { return refused_; }
    void disconnect() override;
    void changeDir(const std::string& path) override;
    void makeDir(const std::string& path) override;
    void removeDir(const std::string& path) override;
    void put(const std::string& localPath, const std::string& remoteName) override;
    // NLST over one data connection in the chosen mode; within the transfer
    // time-out. A listing longer than `maxBytes` is cut there.
    std::string listNames(const std::string& path, std::size_t maxBytes) override;

private:
    using Clock = std::chrono::steady_clock;
    class Busy;

    void login(const std::string& host, const std::string& user, const std::string& password);
    // The data of a listing whose final reply came before its connection was taken.
    std::string finishedListing(std::size_t maxBytes);
    void secureControl(const std::string& host);
    FtpDataAddress passiveAddress();
    void secureData();
    FtpReply command(const std::string& line);
    FtpReply readReply();
    void sendFile(std::FILE* file);
    void finishTransfer();
    [[noreturn]] void dataFailed(const SocketError& failure);
    void drop();
    std::string unfinishedReply() const;
    void onWait();
    void storeFile(std::FILE* file, const std::string& remoteName);
    // The wait allowed now: the read time-out, cut to what is left of the
    // transfer time-out during a store (which throws once that has passed).
    int waitLimitMs() const;
    bool transferExpired() const;

    std::unique_ptr<FtpTransport> transport_;
    FtpSettings settings_;
    FtpReplyReader reader_;
    WorkHandler workHandler_;
    WaitHandler waitHandler_;
    bool busy_ = false;
    bool epsvRefused_ = false;
    std::string host_;
    std::string controlFingerprint_;
    std::optional<Clock::time_point> transferDeadline_;
    std::optional<RefusedCertificate> refused_;
};

}  // namespace pelicarta
