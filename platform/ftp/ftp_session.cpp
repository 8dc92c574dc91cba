#include "platform/ftp/ftp_session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/ftp/ftp_passive_reply.h"
#include "platform/ftp/ftp_texts.h"
#include "text/cp1252.h"

namespace pelicarta {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

bool accepts(const FtpReply& reply, std::initializer_list<int> codes) {
    for (int code : codes)
        if (reply.code == code) return true;
    return false;
}

void require(const FtpReply& reply, std::initializer_list<int> codes) {
    if (!accepts(reply, codes)) throw FtpReplyError(reply.code, reply.text());
}

// A CR or LF in an argument would end the command early and let the rest of
// the argument run as a command of its own. `what` names the argument as the
// sentence's subject ("O nome da pasta").
void checkArgument(const std::string& argument, const char* what) {
    for (unsigned char c : argument)
        if (c < 0x20 || c == 0x7F)
            throw Error(std::string(what) +
                        " cont\xE9m um caractere de controle, que o FTP n\xE3o aceita.");
}

struct HostPort {
    std::string host;
    std::uint16_t port = FtpSession::kDefaultPort;
};

HostPort splitHost(const std::string& hostname) {
    const std::size_t colon = hostname.rfind(':');
    if (colon == std::string::npos) return {hostname, FtpSession::kDefaultPort};
    const std::string digits = hostname.substr(colon + 1);
    unsigned long port = 0;
    bool ok = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
        if (c < '0' || c > '9')
            ok = false;
        else
            port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!ok || port == 0 || port > 65535)
        throw Error("Porta inv\xE1lida no nome do servidor FTP \"" + hostname +
                    "\": confira-o em Configura\xE7\xF5"
                    "es Servidor.");
    return {hostname.substr(0, colon), static_cast<std::uint16_t>(port)};
}

std::string portArgument(const FtpDataAddress& address) {
    std::string out;
    for (std::uint8_t part : address.ipv4) out += std::to_string(part) + ",";
    return out + std::to_string(address.port >> 8) + "," + std::to_string(address.port & 0xFF);
}

// The system's reason in Portuguese for the usual cases, its own text otherwise.
std::string fileReason(int error) {
    switch (error) {
    case ENOENT:
        return "o arquivo n\xE3o existe";
    case EACCES:
    case EPERM:
        return "sem permiss\xE3o de leitura";
    case EISDIR:
        return "\xE9 uma pasta, n\xE3o um arquivo";
    case EIO:
        return "erro de leitura do disco";
    default:
        return std::strerror(error);
    }
}

std::string cannotOpen(const std::string& path, int error) {
    return "N\xE3o foi poss\xEDvel abrir o arquivo \"" + utf8ToCp1252(path) +
           "\": " + fileReason(error) + ".";
}

class FileCloser {
public:
    explicit FileCloser(std::FILE* file) : file_(file) {}
    ~FileCloser() { std::fclose(file_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    std::FILE* file_;
};

std::string seconds(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

// Marks an operation under way; a second one started from inside a wait fails.
class FtpSession::Busy {
public:
    explicit Busy(FtpSession& session) : session_(session) {
        if (session_.busy_) throw Error("O cliente FTP est\xE1 ocupado com outro comando.");
        session_.busy_ = true;
    }
    ~Busy() { session_.busy_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    FtpSession& session_;
};

FtpSession::FtpSession(std::unique_ptr<FtpTransport> transport, FtpSettings settings)
    : transport_(std::move(transport)), settings_(settings) {
    transport_->setWaitHook([this] { onWait(); });
}

void FtpSession::setWorkHandler(WorkHandler handler) { workHandler_ = std::move(handler); }

void FtpSession::setWaitHandler(WaitHandler handler) { waitHandler_ = std::move(handler); }

void FtpSession::onWait() {
    if (!waitHandler_) return;
    try {
        waitHandler_();
    } catch (...) {
        // The reply being waited for may still come: out of step from here.
        drop();
        throw;
    }
}

void FtpSession::connect(const std::string& host, const std::string& user,
                         const std::string& password) {
    const Busy busy(*this);
    const HostPort target = splitHost(host);
    checkArgument(user, "O nome do usu\xE1rio");
    checkArgument(password, "A senha");
    drop();
    epsvRefused_ = false;
    try {
        transport_->open(target.host, target.port, settings_.readTimeoutMs);
        login(target.host, user, password);
    } catch (...) {
        drop();
        throw;
    }
}

void FtpSession::login(const std::string& host, const std::string& user,
                       const std::string& password) {
    require(readReply(), {220});
    const bool tls = settings_.security == FtpSecurity::ExplicitTls;
    if (tls) secureControl(host);
    const FtpReply userReply = command("USER " + user);
    if (userReply.code == 331) {
        require(command("PASS " + password), {230});
    } else {
        require(userReply, {230});
    }
    if (tls) {
        require(command("PBSZ 0"), {200});
        require(command("PROT P"), {200});
    }
    require(command("TYPE I"), {200});
    require(command("SYST"), {200, 215, 500});
}

// Nothing but AUTH TLS goes out before the certificate is accepted: not the
// user name, let alone the password.
void FtpSession::secureControl(const std::string& host) {
    const FtpReply reply = command("AUTH TLS");
    if (reply.code != 234)
        throw FtpReplyError(reply.code, "O servidor FTP recusou a conex\xE3o segura (AUTH TLS): " +
                                            reply.text());
    if (reader_.ready() || reader_.partial() || transport_->hasUnreadInput())
        throw SocketError(SocketError::kOther,
                          "O servidor FTP aceitou AUTH TLS, mas continuou sem criptografia.");
    const TlsPeer peer = transport_->startTls(host, settings_.readTimeoutMs);
    try {
        checkCertificate(host, peer, settings_.trustedFingerprints);
    } catch (const FtpCertificateError& refused) {
        refused_ = RefusedCertificate{host, refused.fingerprint(), refused.changed()};
        throw;
    }
    host_ = host;
    controlFingerprint_ = peer.fingerprint;
}

bool FtpSession::connected() { return transport_->isOpen(); }

void FtpSession::configure(const FtpSettings& settings) {
    const Busy busy(*this);
    const bool same = settings.security == settings_.security &&
                      settings.dataMode == settings_.dataMode &&
                      settings.trustedFingerprints == settings_.trustedFingerprints;
    if (!same) drop();
    // The time-outs stay the client's own.
    settings_.security = settings.security;
    settings_.dataMode = settings.dataMode;
    settings_.trustedFingerprints = settings.trustedFingerprints;
    transport_->useTls(settings_.security == FtpSecurity::ExplicitTls);
}

void FtpSession::disconnect() {
    const Busy busy(*this);
    drop();
}

void FtpSession::changeDir(const std::string& path) {
    const Busy busy(*this);
    checkArgument(path, "O nome da pasta");
    require(command("CWD " + path), {200, 250});
}

void FtpSession::makeDir(const std::string& path) {
    const Busy busy(*this);
    checkArgument(path, "O nome da pasta");
    require(command("MKD " + path), {257});
}

void FtpSession::removeDir(const std::string& path) {
    const Busy busy(*this);
    checkArgument(path, "O nome da pasta");
    require(command("RMD " + path), {200, 250});
}

void FtpSession::put(const std::string& localPath, const std::string& remoteName) {
    const Busy busy(*this);
    checkArgument(remoteName, "O nome do arquivo");
    std::FILE* file = std::fopen(localPath.c_str(), "rb");
    if (file == nullptr) throw LocalFileError(cannotOpen(localPath, errno));
    FileCloser closer(file);
    // fopen takes a directory; its first read would fail after STOR was sent.
    std::error_code ignored;
    if (std::filesystem::is_directory(localPath, ignored))
        throw LocalFileError(cannotOpen(localPath, EISDIR));
    if (!transport_->isOpen()) throw Error(kNotConnected);

    transferDeadline_ = Clock::now() + std::chrono::milliseconds(settings_.transferTimeoutMs);
    struct DeadlineGuard {
        std::optional<Clock::time_point>& deadline;
        ~DeadlineGuard() { deadline.reset(); }
    } deadlineGuard{transferDeadline_};
    try {
        storeFile(file, remoteName);
    } catch (const SocketError&) {
        if (!transferExpired()) throw;
        drop();
        throw SocketError(SocketError::kTimedOut,
                          "Tempo esgotado: o arquivo n\xE3o foi gravado no servidor FTP em " +
                              seconds(settings_.transferTimeoutMs) + ".");
    }
}

void FtpSession::storeFile(std::FILE* file, const std::string& remoteName) {
    struct DataGuard {
        FtpTransport& transport;
        ~DataGuard() { transport.abortData(); }
    } guard{*transport_};

    if (settings_.dataMode == FtpDataMode::Passive) {
        transport_->connectData(passiveAddress(), waitLimitMs());
        require(command("STOR " + remoteName), {125, 150});
    } else {
        require(command("PORT " + portArgument(transport_->listen())), {200});
        require(command("STOR " + remoteName), {125, 150});
        // A reply that came in the same packet as the 150 is already read.
        FtpTransport::DataWait wait = FtpTransport::DataWait::ControlReadable;
        try {
            if (!reader_.ready()) wait = transport_->acceptData(waitLimitMs());
        } catch (const SocketError&) {
            drop();  // the server may still answer the STOR later: out of step
            throw;
        }
        if (wait == FtpTransport::DataWait::ControlReadable) {
            // The server gave up on the data connection (425 and the like).
            const FtpReply reply = readReply();
            throw FtpReplyError(reply.code, reply.text());
        }
    }
    // Servers start the data connection's TLS once they have answered STOR.
    if (settings_.security == FtpSecurity::ExplicitTls) secureData();
    sendFile(file);
    finishTransfer();
}

std::string FtpSession::listNames(const std::string& path, std::size_t maxBytes) {
    const Busy busy(*this);
    checkArgument(path, "O nome da pasta");
    if (!transport_->isOpen()) throw Error(kNotConnected);
    transferDeadline_ = Clock::now() + std::chrono::milliseconds(settings_.transferTimeoutMs);
    struct Guards {
        FtpTransport& transport;
        std::optional<Clock::time_point>& deadline;
        ~Guards() {
            transport.abortData();
            deadline.reset();
        }
    } guards{*transport_, transferDeadline_};
    const std::string command_ = "NLST " + path;
    if (settings_.dataMode == FtpDataMode::Passive) {
        transport_->connectData(passiveAddress(), waitLimitMs());
        require(command(command_), {125, 150});
    } else {
        require(command("PORT " + portArgument(transport_->listen())), {200});
        require(command(command_), {125, 150});
        FtpTransport::DataWait wait = FtpTransport::DataWait::ControlReadable;
        try {
            if (!reader_.ready()) wait = transport_->acceptData(waitLimitMs());
        } catch (const SocketError&) {
            drop();
            throw;
        }
        if (wait == FtpTransport::DataWait::ControlReadable) {
            const FtpReply reply = readReply();
            require(reply, {225, 226, 250});
            // A short listing can be sent whole, and its end told, before the
            // client has taken the connection: it waits there still.
            return finishedListing(maxBytes);
        }
    }
    if (settings_.security == FtpSecurity::ExplicitTls) secureData();
    std::string names;
    try {
        names = transport_->receiveData(maxBytes, waitLimitMs());
    } catch (const SocketError& failure) {
        dataFailed(failure);
    }
    const FtpReply reply = readReply();
    // A listing cut short may be answered 426: the session stays in step.
    if (names.size() < maxBytes) require(reply, {225, 226, 250});
    return names;
}

std::string FtpSession::finishedListing(std::size_t maxBytes) {
    try {
        if (transport_->acceptData(waitLimitMs()) != FtpTransport::DataWait::Connected) return {};
        if (settings_.security == FtpSecurity::ExplicitTls) secureData();
        return transport_->receiveData(maxBytes, waitLimitMs());
    } catch (const SocketError&) {
        drop();
        throw;
    }
}

FtpDataAddress FtpSession::passiveAddress() {
    if (!epsvRefused_) {
        const FtpReply reply = command("EPSV");
        if (reply.code == 229) {
            const std::optional<std::uint16_t> port = parseEpsvReply(reply.lines.back());
            if (!port)
                throw FtpReplyError(reply.code,
                                    "Resposta ileg\xEDvel ao modo passivo: " + reply.text());
            FtpDataAddress address;
            address.port = *port;
            return address;
        }
        if (reply.code != 500 && reply.code != 502) throw FtpReplyError(reply.code, reply.text());
        epsvRefused_ = true;
    }
    const FtpReply reply = command("PASV");
    require(reply, {227});
    for (const std::string& line : reply.lines)
        if (std::optional<FtpDataAddress> address = parsePasvReply(line)) return *address;
    throw FtpReplyError(reply.code, "Resposta ileg\xEDvel ao modo passivo: " + reply.text());
}

// The data connection must show the certificate the control connection
// showed: that one was judged, this one would otherwise go unchecked.
void FtpSession::secureData() {
    TlsPeer peer;
    try {
        peer = transport_->secureData(waitLimitMs());
    } catch (const SocketError&) {
        drop();  // the server's word on the failed data connection may still come
        throw;
    }
    if (peer.fingerprint != controlFingerprint_) {
        drop();
        throw FtpCertificateError(
            "O certificado da conex\xE3o de dados do servidor FTP " + host_ +
                " n\xE3o \xE9 o da conex\xE3o de controle; envio recusado. Impress\xE3o "
                "digital SHA-256 recebida: " +
                peer.fingerprint + ".",
            peer.fingerprint, true);
    }
}

int FtpSession::waitLimitMs() const {
    if (!transferDeadline_) return settings_.readTimeoutMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*transferDeadline_ - Clock::now())
            .count();
    if (left <= 0)
        throw SocketError(SocketError::kTimedOut,
                          "Tempo esgotado: o prazo da transfer\xEAncia acabou.");
    return static_cast<int>(std::min<long long>(settings_.readTimeoutMs, left));
}

bool FtpSession::transferExpired() const {
    return transferDeadline_ && Clock::now() >= *transferDeadline_;
}

void FtpSession::sendFile(std::FILE* file) {
    std::vector<char> buffer(kChunkBytes);
    std::int64_t sent = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0) {
            if (!std::ferror(file)) return;
            const std::string reason = fileReason(errno);
            transport_->abortData();
            readReply();  // the server's word on the cut transfer; the read error matters more
            throw LocalFileError("N\xE3o foi poss\xEDvel ler o arquivo local: " + reason + ".");
        }
        try {
            transport_->sendData(std::string_view(buffer.data(), got), waitLimitMs());
        } catch (const SocketError& failure) {
            dataFailed(failure);
        }
        sent += static_cast<std::int64_t>(got);
        if (!workHandler_) continue;
        try {
            workHandler_(sent);
        } catch (...) {
            // Cancelled: waiting for the server's reply could take the whole
            // time-out, so the session ends here.
            drop();
            throw;
        }
    }
}

void FtpSession::finishTransfer() {
    try {
        transport_->finishData(waitLimitMs());
    } catch (const SocketError& failure) {
        dataFailed(failure);
    }
    require(readReply(), {225, 226, 250});
}

// The data connection broke: the server's reply (426 and the like) says more
// than the socket's error, and reading it keeps the session in step.
void FtpSession::dataFailed(const SocketError& failure) {
    transport_->abortData();
    const FtpReply reply = readReply();
    if (!accepts(reply, {225, 226, 250})) throw FtpReplyError(reply.code, reply.text());
    throw failure;
}

FtpReply FtpSession::command(const std::string& line) {
    if (!transport_->isOpen()) {
        drop();
        throw Error(kNotConnected);
    }
    if (reader_.ready() || reader_.partial() || transport_->hasUnreadInput()) {
        const std::string stray =
            reader_.ready() ? " (\"" + reader_.take()->lines.front() + "\")" : std::string();
        drop();
        throw SocketError(SocketError::kOther,
                          "O servidor FTP mandou uma resposta que nenhum comando pediu" + stray +
                              "; a conex\xE3o foi fechada para n\xE3o confundir as respostas.");
    }
    try {
        transport_->send(line + "\r\n", waitLimitMs());
    } catch (const SocketError&) {
        drop();
        throw;
    }
    return readReply();
}

FtpReply FtpSession::readReply() {
    // The time-out bounds the whole reply, not each piece of it: a server that
    // trickles continuation lines would otherwise hold the client for as many
    // time-outs as the reader takes lines.
    try {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs());
        for (;;) {
            if (std::optional<FtpReply> reply = reader_.take()) {
                // 421: the server is closing the control connection. Its close
                // may arrive a moment later; until then connected() would still
                // say yes and the next command would fail for another reason.
                if (reply->code == kServiceClosing) drop();
                return std::move(*reply);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) throw SocketError(SocketError::kTimedOut, unfinishedReply());
            try {
                reader_.feed(transport_->receive(static_cast<int>(left)));
            } catch (const SocketError& failure) {
                // The transport names only the last, shorter wait.
                if (failure.code() == SocketError::kTimedOut && reader_.partial())
                    throw SocketError(SocketError::kTimedOut, unfinishedReply());
                throw;
            }
        }
    } catch (const FtpReplyFormatError& failure) {
        drop();
        throw SocketError(SocketError::kOther, failure.what());
    } catch (const SocketError&) {
        drop();
        throw;
    }
}

std::string FtpSession::unfinishedReply() const {
    return "Tempo esgotado: a resposta do servidor FTP n\xE3o terminou em " +
           std::to_string((settings_.readTimeoutMs + 999) / 1000) + " s.";
}

void FtpSession::drop() {
    transport_->abortData();
    transport_->close();
    reader_.reset();
}

}  // namespace pelicarta
