/*
 * Turns an exception from an upload run, with the step that was running, into two texts.
 * failureText builds the full Portuguese text for the user, and rowMessage builds the shorter text
 * of the entry's row. failureText first lets two exception types speak for themselves, then
 * branches on the step, then on socket error versus FTP reply, and its helpers pick a sentence by
 * code. A server's text is appended in parentheses by withReply. Every fixed sentence goes through
 * pt, so it is held as Windows-1252 like the rest of the program.
 */
#include "transfer/failure_text.h"

#include "platform/errors.h"
#include "platform/ftp/ftp_certificate_check.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/photo_preparer.h"
#include "text/cp1252.h"
#include "text/text_rules.h"

namespace pelicarta {
namespace {

// The texts below are written in UTF-8 for the reader; the program holds Windows-1252.
std::string pt(std::string_view utf8) { return utf8ToCp1252(utf8); }

// A reply that comes out empty on one line adds no empty parentheses. Text "X" with reply "421
// Busy" gives "X (421 Busy)".
std::string withReply(const std::string& text, const std::string& reply) {
    const std::string line = SingleLine(reply);
    return line.empty() ? text : text + " (" + line + ")";
}

// These are the steps that send a file. Replies at the other steps after Connect go to
// directoryReply.
bool isSendStep(RunStep step) { return step == RunStep::SendPhoto || step == RunStep::SendThumb; }

// The host goes into the text as the settings give it, port included. Codes without a case of
// their own get the general text.
std::string connectFailure(const SocketError& error, const std::string& host) {
    const std::string server = pt("O servidor FTP \"") + host + "\"";
    switch (error.code()) {
    case SocketError::kHostNotFound:
        return pt("O servidor FTP \"") + host +
               pt("\" não foi encontrado: confira o endereço em Configurações Servidor.");
    case SocketError::kConnectionRefused:
        return server +
               pt(" recusou a conexão: confira o endereço e a porta em Configurações Servidor.");
    case SocketError::kTimedOut:
        return server + pt(" não respondeu a tempo: confira o endereço e a porta em Configurações "
                           "Servidor e a conexão com a internet.");
    default:
        return pt("Não foi possível falar com o servidor FTP \"") + host +
               pt("\": confira o endereço e a porta em Configurações Servidor e tente de novo.");
    }
}

// At login, 530, 331 and 332 are read as the user or password being refused. 421 is read as the
// server not taking connections now, and any other code gets the general refusal text.
std::string connectReply(const FtpReplyError& error) {
    if (error.code() == 530 || error.code() == 331 || error.code() == 332)
        return withReply(pt("O servidor FTP recusou o usuário ou a senha: confira-os em "
                            "Configurações Servidor."),
                         error.what());
    if (error.code() == 421)
        return withReply(
            pt("O servidor FTP não aceitou a conexão agora: tente de novo mais tarde."),
            error.what());
    return withReply(
        pt("O servidor FTP recusou o acesso: confira o usuário e a senha em Configurações "
           "Servidor ou avise o administrador do servidor."),
        error.what());
}

// After login, only a time-out and a reset connection get texts of their own.
std::string ftpNetworkFailure(const SocketError& error) {
    switch (error.code()) {
    case SocketError::kTimedOut:
        return pt("O servidor FTP não respondeu a tempo: confira a conexão com a internet e "
                  "transfira de novo.");
    case SocketError::kConnectionReset:
        return pt("O servidor FTP fechou a conexão: transfira de novo; a foto volta para a fila.");
    default:
        return pt("A comunicação com o servidor FTP falhou: transfira de novo; se repetir, avise o "
                  "administrador do servidor.");
    }
}

// 421 is checked before the step, so both folder steps report it alike. The thumbnail folder has
// its own text, which says the photo was written and points to the folder option.
std::string directoryReply(const FtpReplyError& error, RunStep step) {
    if (error.code() == 421)
        return withReply(pt("O servidor FTP encerrou a conexão: transfira de novo mais tarde."),
                         error.what());
    if (step == RunStep::ThumbDirectory)
        return withReply(
            pt("O servidor FTP não deixou abrir ou criar a pasta das miniaturas (a foto foi "
               "gravada): se o servidor recusa a barra invertida no nome da pasta, escolha "
               "\"Subpasta da galeria\" em Preferências > Conexão; senão confira as permissões "
               "da pasta no servidor."),
            error.what());
    return withReply(
        pt("O servidor FTP não deixou abrir ou criar a pasta da galeria: confira o Caminho em "
           "Configurações Servidor e as permissões da pasta no servidor."),
        error.what());
}

// Codes are grouped by what the user can do. 452 and 552 mean no space, 450, 532, 550 and 553 mean
// no write permission, and 425 and 426 mean no data connection.
std::string sendReply(const FtpReplyError& error) {
    switch (error.code()) {
    case 421:
        return withReply(pt("O servidor FTP encerrou a conexão: transfira de novo mais tarde."),
                         error.what());
    case 452:
    case 552:
        return withReply(
            pt("O servidor FTP recusou o arquivo por falta de espaço: libere espaço no servidor "
               "ou avise o administrador."),
            error.what());
    case 450:
    case 532:
    case 550:
    case 553:
        return withReply(
            pt("O servidor FTP recusou o arquivo (sem permissão de gravar na pasta da galeria): "
               "confira as permissões da pasta ou avise o administrador."),
            error.what());
    case 425:
    case 426:
        return withReply(
            pt("O servidor FTP não conseguiu abrir a conexão de dados: um firewall ou a rede "
               "(NAT) pode estar bloqueando o FTP ativo; avise quem cuida da rede."),
            error.what());
    default:
        return withReply(
            pt("O servidor FTP recusou o arquivo: transfira de novo; se repetir, avise o "
               "administrador do servidor."),
            error.what());
    }
}

// An HTTP status error keeps its status line. A socket error becomes a time-out or unreachable
// text, without its own text. Anything else gets the unusable-address text.
std::string registerFailure(const std::exception& error) {
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error))
        return withReply(
            pt("O site respondeu com erro ao registrar a foto: confira o Endereço do Site em "
               "Configurações Servidor e os caminhos em Configurações Pelicarta."),
            status->what());
    if (const auto* socket = dynamic_cast<const SocketError*>(&error)) {
        if (socket->code() == SocketError::kTimedOut)
            return pt(
                "O site não respondeu a tempo ao registrar a foto: transfira de novo mais tarde.");
        return pt(
            "O site não pôde ser alcançado para registrar a foto: confira o Endereço do Site em "
            "Configurações Servidor e a conexão com a internet.");
    }
    return pt("O endereço de registro da foto não pôde ser usado: confira o Endereço do Site em "
              "Configurações Servidor e os caminhos em Configurações Pelicarta.");
}

// Trailing dots and spaces are dropped, so the fixed ". Confira" does not double them. For
// example, "bad header. " gives "preparada: bad header. Confira". An empty cause drops the colon
// too.
std::string preparationFailure(const std::exception& error) {
    std::string cause = SingleLine(error.what());
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
    std::string text = pt("A foto não pôde ser preparada");
    if (!cause.empty()) text += ": " + cause;
    return text + pt(". Confira se o arquivo é uma foto JPEG ou GIF que abre em outro programa, ou "
                     "remova-o "
                     "da lista.");
}

}  // namespace

// Cuts back from length - 3 to the nearest space, so "..." still fits, then drops separators left
// at the end. For example, "abc def ghi jkl" with length 10 finds a space at 7 and gives "abc
// def...". With no space before that point, the cut falls mid-word.
std::string wholeWordsWithin(const std::string& text, std::size_t length) {
    std::string line = SingleLine(text);
    if (line.size() <= length) return line;
    const std::string more = "...";
    std::size_t cut = length - more.size();
    while (cut > 0 && line[cut] != ' ') --cut;
    if (cut == 0) cut = length - more.size();
    line.resize(cut);
    while (!line.empty() && (line.back() == ' ' || line.back() == ',' || line.back() == ':' ||
                             line.back() == ';'))
        line.pop_back();
    return line + more;
}

// Certificate and preparer failures get short fixed sentences, since their own texts are the long
// instructions that failureText shows. Other errors keep their own text, cut to kRowMessageLength.
std::string rowMessage(const std::exception& error, RunStep step) {
    if (dynamic_cast<const FtpCertificateError*>(&error))
        return pt("O certificado do servidor FTP foi recusado.");
    if (dynamic_cast<const PreparerUnavailable*>(&error))
        return pt("O preparador de fotos não pôde ser iniciado.");
    // A reply of the server or the site, a network failure, a local file:
    // their own text, as it came.
    if (dynamic_cast<const FtpReplyError*>(&error) || dynamic_cast<const HttpStatusError*>(&error) ||
        dynamic_cast<const SocketError*>(&error) || dynamic_cast<const LocalFileError*>(&error))
        return wholeWordsWithin(error.what(), kRowMessageLength);
    // When the error's text is empty, the fallback speaks of the photo during Prepare and of the
    // FTP communication elsewhere.
    if (step == RunStep::Prepare) {
        const std::string cause = SingleLine(error.what());
        if (cause.empty()) return pt("A foto não pôde ser preparada.");
        return wholeWordsWithin(cause, kRowMessageLength);
    }
    const std::string text = SingleLine(error.what());
    return text.empty() ? pt("A comunicação com o servidor FTP falhou.")
                        : wholeWordsWithin(text, kRowMessageLength);
}

// Order matters. The certificate and preparer checks come before the step checks, so their texts
// reach the user unchanged. Prepare and Register come before the type checks, so their helpers see
// every error of those steps.
std::string failureText(const std::exception& error, RunStep step, const std::string& ftpHost) {
    // The certificate's own text already says what to do and shows the fingerprint to trust.
    if (dynamic_cast<const FtpCertificateError*>(&error)) return error.what();
    // Not the photo's fault: its own text says what to do.
    if (dynamic_cast<const PreparerUnavailable*>(&error)) return error.what();
    if (step == RunStep::Prepare) return preparationFailure(error);
    if (step == RunStep::Register) return registerFailure(error);
    if (dynamic_cast<const LocalFileError*>(&error))
        return pt("O arquivo não é uma foto JPEG ou GIF, ou não pôde ser lido: confira-o ou "
                  "remova-o da lista.");
    const auto* socket = dynamic_cast<const SocketError*>(&error);
    const auto* reply = dynamic_cast<const FtpReplyError*>(&error);
    // At Connect, a failure that is neither a socket error nor a reply still names the host.
    if (step == RunStep::Connect) {
        if (socket) return connectFailure(*socket, ftpHost);
        if (reply) return connectReply(*reply);
        return pt("Não foi possível entrar no servidor FTP \"") + ftpHost +
               pt("\": confira o endereço, o usuário e a senha em Configurações Servidor.");
    }
    if (socket) return ftpNetworkFailure(*socket);
    if (reply) return isSendStep(step) ? sendReply(*reply) : directoryReply(*reply, step);
    return pt("A comunicação com o servidor FTP falhou: transfira de novo; se repetir, avise o "
              "administrador do servidor.");
}

}  // namespace pelicarta
