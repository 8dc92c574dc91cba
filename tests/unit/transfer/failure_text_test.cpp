// Each cause of a failed run, as the user reads it: Portuguese, what happened
// and what to do, the server's own reply in parentheses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "platform/errors.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/ftp/ftp_certificate_check.h"
#include "text/cp1252.h"
#include "platform/photo_preparer.h"
#include "transfer/failure_text.h"

namespace pelicarta {
namespace {

struct Case {
    const char* name;
    RunStep step;
    std::function<std::exception_ptr()> error;
    const char* expected;  // UTF-8
};

template <typename E, typename... Args>
std::function<std::exception_ptr()> make(Args... args) {
    return [=] { return std::make_exception_ptr(E(args...)); };
}

const Case kCases[] = {
    {"refused", RunStep::Connect,
     make<SocketError>(SocketError::kConnectionRefused,
                       "Cannot connect to 127.0.0.1:34405: Connection refused."),
     "O servidor FTP \"ftp.example.com:2121\" recusou a conexão: confira o endereço e a porta em "
     "Configurações Servidor."},
    {"unknown_host", RunStep::Connect,
     make<SocketError>(SocketError::kHostNotFound, "Host not found"),
     "O servidor FTP \"ftp.example.com:2121\" não foi encontrado: confira o endereço em "
     "Configurações Servidor."},
    {"connect_timeout", RunStep::Connect,
     make<SocketError>(SocketError::kTimedOut, "Timed out: no answer from the FTP server in 60 s."),
     "O servidor FTP \"ftp.example.com:2121\" não respondeu a tempo: confira o endereço e a porta "
     "em "
     "Configurações Servidor e a conexão com a internet."},
    {"connect_other", RunStep::Connect, make<SocketError>(SocketError::kOther, "Invalid FTP reply"),
     "Não foi possível falar com o servidor FTP \"ftp.example.com:2121\": confira o endereço e a "
     "porta em "
     "Configurações Servidor e tente de novo."},
    {"wrong_password", RunStep::Connect, make<FtpReplyError>(530, "530 Authentication failed."),
     "O servidor FTP recusou o usuário ou a senha: confira-os em Configurações Servidor. "
     "(530 Authentication failed.)"},
    {"busy_server", RunStep::Connect, make<FtpReplyError>(421, "421 Too many connections."),
     "O servidor FTP não aceitou a conexão agora: tente de novo mais tarde. (421 Too many "
     "connections.)"},
    {"bad_port", RunStep::Connect, make<Error>("Invalid port in the FTP host name"),
     "Não foi possível entrar no servidor FTP \"ftp.example.com:2121\": confira o endereço, o "
     "usuário e a "
     "senha em Configurações Servidor."},
    {"no_answer_in_time", RunStep::SendPhoto,
     make<SocketError>(SocketError::kTimedOut, "Timed out: no answer from the FTP server in 60 s."),
     "O servidor FTP não respondeu a tempo: confira a conexão com a internet e transfira de novo."},
    {"connection_closed", RunStep::PhotoDirectory,
     make<SocketError>(SocketError::kConnectionReset, "Connection closed by the FTP server."),
     "O servidor FTP fechou a conexão: transfira de novo; a foto volta para a fila."},
    {"out_of_step", RunStep::SendThumb, make<SocketError>(SocketError::kOther, "out of step"),
     "A comunicação com o servidor FTP falhou: transfira de novo; se repetir, avise o "
     "administrador do "
     "servidor."},
    {"no_folder", RunStep::PhotoDirectory, make<FtpReplyError>(550, "550 Permission denied."),
     "O servidor FTP não deixou abrir ou criar a pasta da galeria: confira o Caminho em "
     "Configurações "
     "Servidor e as permissões da pasta no servidor. (550 Permission denied.)"},
    {"no_permission", RunStep::SendPhoto, make<FtpReplyError>(550, "550 Permission denied."),
     "O servidor FTP recusou o arquivo (sem permissão de gravar na pasta da galeria): confira as "
     "permissões "
     "da pasta ou avise o administrador. (550 Permission denied.)"},
    {"disk_full", RunStep::SendThumb, make<FtpReplyError>(552, "552 Disk full."),
     "O servidor FTP recusou o arquivo por falta de espaço: libere espaço no servidor ou avise o "
     "administrador. (552 Disk full.)"},
    {"no_data_connection", RunStep::SendPhoto,
     make<FtpReplyError>(425, "425 Can't open data connection."),
     "O servidor FTP não conseguiu abrir a conexão de dados: um firewall ou a rede (NAT) pode "
     "estar "
     "bloqueando o FTP ativo; avise quem cuida da rede. (425 Can't open data connection.)"},
    {"closing", RunStep::SendPhoto, make<FtpReplyError>(421, "421 Timeout."),
     "O servidor FTP encerrou a conexão: transfira de novo mais tarde. (421 Timeout.)"},
    {"other_refusal", RunStep::SendPhoto,
     make<FtpReplyError>(451, "451 Local error.\r\nTry later."),
     "O servidor FTP recusou o arquivo: transfira de novo; se repetir, avise o administrador do "
     "servidor. "
     "(451 Local error.-Try later.)"},
    {"not_a_photo", RunStep::SendPhoto,
     make<LocalFileError>(
         "Cannot open file \"/tmp/pelicarta-0/x-776.jpg\": No such file or directory."),
     "O arquivo não é uma foto JPEG ou GIF, ou não pôde ser lido: confira-o ou remova-o da lista."},
    {"site_status", RunStep::Register, make<HttpStatusError>(404, "HTTP/1.1 404 Not Found"),
     "O site respondeu com erro ao registrar a foto: confira o Endereço do Site em Configurações "
     "Servidor e "
     "os caminhos em Configurações Pelicarta. (HTTP/1.1 404 Not Found)"},
    {"site_unreachable", RunStep::Register,
     make<SocketError>(SocketError::kConnectionRefused,
                       "Failed to connect: Couldn't connect to server"),
     "O site não pôde ser alcançado para registrar a foto: confira o Endereço do Site em "
     "Configurações "
     "Servidor e a conexão com a internet."},
    {"site_timeout", RunStep::Register,
     make<SocketError>(SocketError::kTimedOut, "Read timed out: no data for 60000 ms."),
     "O site não respondeu a tempo ao registrar a foto: transfira de novo mais tarde."},
    {"site_address", RunStep::Register, make<Error>("Unsupported protocol in address: ftp"),
     "O endereço de registro da foto não pôde ser usado: confira o Endereço do Site em "
     "Configurações "
     "Servidor e os caminhos em Configurações Pelicarta."},
    // The gallery's folder was made and the photo stored: the thumbnail
    // folder is what failed, and the subfolder layout is the remedy.
    {"thumbnail_folder", RunStep::ThumbDirectory,
     make<FtpReplyError>(553, "553 Prohibited directory name"),
     "O servidor FTP não deixou abrir ou criar a pasta das miniaturas (a foto foi gravada): se o "
     "servidor recusa a barra invertida no nome da pasta, escolha \"Subpasta da galeria\" em "
     "Preferências > Conexão; senão confira as permissões da pasta no servidor. (553 Prohibited "
     "directory name)"},
    {"undecodable", RunStep::Prepare, make<Error>(utf8ToCp1252("Não foi possível ler a imagem")),
     "A foto não pôde ser preparada: Não foi possível ler a imagem. Confira se o arquivo é uma "
     "foto JPEG ou "
     "GIF que abre em outro programa, ou remova-o da lista."},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FailureTextTest : public testing::TestWithParam<Case> {};

TEST_P(FailureTextTest, SaysWhatHappenedAndWhatToDo) {
    const Case& c = GetParam();
    try {
        std::rethrow_exception(c.error());
    } catch (const std::exception& error) {
        const std::string text = failureText(error, c.step, "ftp.example.com:2121");
        EXPECT_EQ(cp1252ToUtf8(text), c.expected);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The row's own text: the server's reply or the site's status line as they
// came, the network layer's text, or a short statement of the program's own;
// never the advice, never a word cut; lines joined as SingleLine joins them.
const Case kRowCases[] = {
    {"ftp_reply", RunStep::SendPhoto, make<FtpReplyError>(550, "550 Permission denied."),
     "550 Permission denied."},
    {"ftp_reply_folder", RunStep::ThumbDirectory,
     make<FtpReplyError>(553, "553 Prohibited directory name"), "553 Prohibited directory name"},
    {"http_status", RunStep::Register, make<HttpStatusError>(404, "HTTP/1.1 404 Not Found"),
     "HTTP/1.1 404 Not Found"},
    {"network", RunStep::SendThumb,
     make<SocketError>(SocketError::kConnectionReset,
                       utf8ToCp1252("O servidor FTP fechou a conexão.")),
     "O servidor FTP fechou a conexão."},
    {"long_reply_cut_between_words", RunStep::SendPhoto,
     make<FtpReplyError>(
         550, "550 The file cannot be stored here because the folder belongs to another account "
              "and the quota of this one is spent"),
     "550 The file cannot be stored here because the folder belongs to another account and the "
     "quota of..."},
    {"two_line_reply", RunStep::PhotoDirectory,
     make<FtpReplyError>(550, "550-Refused\r\n550 Folder is read-only"),
     "550-Refused-550 Folder is read-only"},
    {"local_file", RunStep::SendPhoto,
     make<LocalFileError>(utf8ToCp1252("O arquivo preparado não foi encontrado.")),
     "O arquivo preparado não foi encontrado."},
    {"preparation", RunStep::Prepare,
     make<Error>(utf8ToCp1252("Arquivo ilegível ou danificado.")),
     "Arquivo ilegível ou danificado."},
    {"preparer_missing", RunStep::Prepare,
     make<PreparerUnavailable>(utf8ToCp1252("O programa pelicarta-prep não foi encontrado: "
                                            "reinstale o Pelicarta.")),
     "O preparador de fotos não pôde ser iniciado."},
    {"certificate", RunStep::Connect,
     make<FtpCertificateError>(utf8ToCp1252("O certificado do servidor FTP não foi verificado..."),
                               "AB:CD", false),
     "O certificado do servidor FTP foi recusado."},
};

class RowMessageTest : public testing::TestWithParam<Case> {};

TEST_P(RowMessageTest, IsTheErrorsOwnTextOnOneLineInWholeWords) {
    const Case& c = GetParam();
    try {
        std::rethrow_exception(c.error());
    } catch (const std::exception& error) {
        const std::string text = rowMessage(error, c.step);
        EXPECT_EQ(cp1252ToUtf8(text), c.expected);
        EXPECT_LE(text.size(), kRowMessageLength);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, RowMessageTest, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pelicarta
