#include "transfer/connection_check.h"

#include "platform/ftp/ftp_certificate_check.h"
#include "transfer/ftp_options.h"
#include "transfer/remote_naming.h"

namespace pelicarta {
namespace {

// More than a folder of galleries lists; the rest is dropped unread.
constexpr std::size_t kListingBound = 64 * 1024;
constexpr int kNotLoggedIn = 530;

CheckStep passed(const char* step, std::string message) { return {step, true, std::move(message), {}}; }
CheckStep failed(const char* step, std::string message) { return {step, false, std::move(message), {}}; }

CheckStep connectStep(FtpClient& ftp, const TConfig& config, const TConexao& conexao) {
    const bool tls = conexao.Seguranca == ConnectionSecurity::ExplicitFtps;
    try {
        ftp.connect(config.Hostname, config.Username, config.Password);
        return passed("servidor", std::string("Conectado a ") + config.Hostname +
                                      (tls ? " com FTPS; usu\xE1rio e senha aceitos." : "; usu\xE1rio e senha aceitos."));
    } catch (const FtpCertificateError& e) {
        CheckStep s = failed("servidor", std::string(e.what()) +
                                             (e.changed() ? " Confirme com o provedor antes de confiar no novo certificado."
                                                          : " Se a impress\xE3o digital for a que o provedor informa, "
                                                            "use \"Confiar neste certificado\"."));
        s.fingerprint = e.fingerprint();
        return s;
    } catch (const FtpReplyError& e) {
        if (e.code() == kNotLoggedIn)
            return failed("servidor", std::string("Usu\xE1rio ou senha recusados pelo servidor FTP (") + e.what() +
                                          "). Confira o usu\xE1rio e a senha nas configura\xE7\xF5" "es do servidor.");
        if (tls && std::string(e.what()).find("AUTH TLS") != std::string::npos)
            return failed("servidor", std::string(e.what()) +
                                          ". O servidor n\xE3o oferece FTPS: escolha \"Nenhuma\" em seguran\xE7" "a, "
                                          "ou pe\xE7" "a FTPS ao provedor.");
        return failed("servidor", std::string("O servidor FTP recusou a conex\xE3o: ") + e.what());
    } catch (const SocketError& e) {
        return failed("servidor", std::string("Servidor FTP inacess\xEDvel (") + e.what() +
                                      "). Confira o nome do servidor e a porta, e a conex\xE3o com a Internet." +
                                      (tls ? " Com FTPS, o servidor pode tamb\xE9m ter recusado o TLS." : ""));
    } catch (const std::exception& e) {
        return failed("servidor", std::string("Falha ao conectar ao servidor FTP: ") + e.what());
    }
}

CheckStep dataStep(FtpClient& ftp, const TConfig& config, const TConexao& conexao) {
    const bool passive = conexao.Modo == DataConnectionMode::Passive;
    std::string base = remoteBase(config.BasePath);
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    try {
        ftp.listNames(base, kListingBound);
        return passed("dados", std::string("Conex\xE3o de dados em modo ") + (passive ? "passivo" : "ativo") +
                                   " aberta; a pasta " + base + " foi listada.");
    } catch (const FtpReplyError& e) {
        if (e.code() == 550 || e.code() == 450)
            return failed("dados", "A pasta " + base + " n\xE3o existe no servidor (" + e.what() +
                                       "). Confira a pasta base nas configura\xE7\xF5" "es do servidor.");
        if (!passive && (e.code() == 425 || e.code() == 500 || e.code() == 501 || e.code() == 502))
            return failed("dados", std::string("A conex\xE3o de dados em modo ativo falhou (") + e.what() +
                                       "). Provavelmente NAT ou firewall: escolha o modo passivo.");
        return failed("dados", std::string("A conex\xE3o de dados falhou: ") + e.what());
    } catch (const std::exception& e) {
        if (!passive)
            return failed("dados", std::string("A conex\xE3o de dados em modo ativo falhou (") + e.what() +
                                       "). Provavelmente NAT ou firewall: escolha o modo passivo.");
        return failed("dados", std::string("A conex\xE3o de dados em modo passivo falhou (") + e.what() +
                                   "). Confira o firewall deste computador.");
    }
}

CheckStep siteStep(HttpClient& http, const TConfig& config, const TSitePaths& sitePaths,
                   const WaitHandler& whileWaiting) {
    const std::string address = config.BaseSite + sitePaths.Galeria;
    try {
        if (whileWaiting) {
            http.getYielding(address, whileWaiting);
        } else {
            http.get(address);
        }
        return passed("galerias", "Lista de galerias recebida de " + address + ".");
    } catch (const std::exception& e) {
        return failed("galerias", "Site inacess\xEDvel: " + address + " (" + e.what() +
                                      "). Confira o endere\xE7o do site nas configura\xE7\xF5" "es.");
    }
}

}  // namespace

std::vector<CheckStep> checkConnection(FtpClient& ftp, HttpClient& http, const TConfig& config,
                                       const TConexao& conexao, const TSitePaths& sitePaths,
                                       const WaitHandler& whileWaiting) {
    std::vector<CheckStep> steps;
    ftp.configure(ftpSettingsFor(conexao));
    steps.push_back(connectStep(ftp, config, conexao));
    if (steps.back().ok) steps.push_back(dataStep(ftp, config, conexao));
    try {
        if (ftp.connected()) ftp.disconnect();
    } catch (const std::exception&) {
    }
    steps.push_back(siteStep(http, config, sitePaths, whileWaiting));
    return steps;
}

}  // namespace pelicarta
