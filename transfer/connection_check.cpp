/*
 * Tests the connection as a chain of steps: FTP connect and login, a listing of the base folder
 * over a data connection, making and removing a test gallery folder with its thumbnail folder, and
 * fetching the site's gallery list. Each step becomes a CheckStep with a Portuguese message.
 * checkConnection configures the FTP client first, skips the FTP steps that depend on a failed
 * login or a missing base folder, always disconnects and always tries the site.
 * RunnerConnectionChecks runs a whole check on a runner of its own, shares a cancel flag with it
 * and posts the steps back to the event loop, where ended() passes them to the caller's done
 * unless the check was cancelled.
 */
#include "transfer/connection_check.h"

#include <random>

#include "platform/ftp/ftp_certificate_check.h"
#include "transfer/ftp_options.h"
#include "transfer/naming/remote_naming.h"

namespace pelicarta {
namespace {

// More than a folder of galleries lists; the rest is dropped unread.
constexpr std::size_t kListingBound = 64 * 1024;
// The reply code that connectStep reads as a refused user name or password.
constexpr int kNotLoggedIn = 530;

// passed and failed build a step with an empty fingerprint; only the certificate failure in
// connectStep fills one in.
CheckStep passed(const char* step, std::string message) {
    return {step, true, std::move(message), {}};
}
CheckStep failed(const char* step, std::string message) {
    return {step, false, std::move(message), {}};
}

CheckStep connectStep(FtpClient& ftp, const TConfig& config, const TConexao& conexao) {
    const bool tls = conexao.Seguranca == ConnectionSecurity::ExplicitFtps;
    try {
        ftp.connect(config.Hostname, config.Username, config.Password);
        return passed("servidor", std::string("Conectado a ") + config.Hostname +
                                      (tls ? " com FTPS; usu\xE1rio e senha aceitos."
                                           : "; usu\xE1rio e senha aceitos."));
    } catch (const FtpCertificateError& e) {
        // The certificate's own text says what to do, as a row's error does.
        CheckStep s = failed("servidor", e.what());
        // The refused certificate's fingerprint is kept on the step; no other path here sets it.
        s.fingerprint = e.fingerprint();
        return s;
    } catch (const FtpReplyError& e) {
        if (e.code() == kNotLoggedIn)
            return failed("servidor",
                          std::string("Usu\xE1rio ou senha recusados pelo servidor FTP (") +
                              e.what() +
                              "). Confira o usu\xE1rio e a senha nas configura\xE7\xF5"
                              "es do servidor.");
        // With FTPS chosen, a reply whose text mentions "AUTH TLS" is taken to mean the server
        // offers no FTPS, and the message suggests turning security off.
        if (tls && std::string(e.what()).find("AUTH TLS") != std::string::npos)
            return failed("servidor",
                          std::string(e.what()) +
                              ". O servidor n\xE3o oferece FTPS: escolha \"Nenhuma\" em seguran\xE7"
                              "a, "
                              "ou pe\xE7"
                              "a FTPS ao provedor.");
        return failed("servidor", std::string("O servidor FTP recusou a conex\xE3o: ") + e.what());
    } catch (const SocketError& e) {
        return failed(
            "servidor",
            std::string("Servidor FTP inacess\xEDvel (") + e.what() +
                "). Confira o nome do servidor e a porta, e a conex\xE3o com a Internet." +
                (tls ? " Com FTPS, o servidor pode tamb\xE9m ter recusado o TLS." : ""));
    } catch (const std::exception& e) {
        return failed("servidor", std::string("Falha ao conectar ao servidor FTP: ") + e.what());
    }
}

// `baseMissing`: the server said that BasePath is not there.
CheckStep dataStep(FtpClient& ftp, const TConfig& config, const TConexao& conexao,
                   bool& baseMissing) {
    const bool passive = conexao.Modo == DataConnectionMode::Passive;
    // The trailing slash is dropped except when the path is only "/": "/fotos/" becomes "/fotos",
    // while "/" stays "/".
    std::string base = remoteBase(config.BasePath);
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    try {
        // At most kListingBound bytes of the listing are read, and they are thrown away; only
        // whether the call throws matters.
        ftp.listNames(base, kListingBound);
        return passed("dados", std::string("Conex\xE3o de dados em modo ") +
                                   (passive ? "passivo" : "ativo") + " aberta; a pasta " + base +
                                   " foi listada.");
    } catch (const FtpReplyError& e) {
        // Only 550 or 450 set the flag, and that flag is what makes checkConnection skip the
        // thumbnail step.
        baseMissing = e.code() == 550 || e.code() == 450;
        if (baseMissing)
            return failed("dados", "A pasta " + base + " n\xE3o existe no servidor (" + e.what() +
                                       "). Confira a pasta base nas configura\xE7\xF5"
                                       "es do servidor.");
        // In active mode these reply codes are blamed on the data connection being blocked, and
        // the message suggests passive mode.
        if (!passive && (e.code() == 425 || e.code() == 500 || e.code() == 501 || e.code() == 502))
            return failed("dados", std::string("A conex\xE3o de dados em modo ativo falhou (") +
                                       e.what() +
                                       "). Provavelmente NAT ou firewall: escolha o modo passivo.");
        return failed("dados", std::string("A conex\xE3o de dados falhou: ") + e.what());
    } catch (const std::exception& e) {
        // A failure other than a reply is also blamed on active mode when that mode is chosen; in
        // passive mode the message points to the local firewall.
        if (!passive)
            return failed("dados", std::string("A conex\xE3o de dados em modo ativo falhou (") +
                                       e.what() +
                                       "). Provavelmente NAT ou firewall: escolha o modo passivo.");
        return failed("dados", std::string("A conex\xE3o de dados em modo passivo falhou (") +
                                   e.what() + "). Confira o firewall deste computador.");
    }
}

// A name no gallery code can have, different at each check, so that the test
// folder can never be a real gallery's nor a leftover of another check.
std::string testFolderName() {
    std::random_device random;
    static const char* const kHex = "0123456789abcdef";
    std::string name = "pelicarta-teste-";
    // Each of the 8 characters is one of 16 hex digits, picked by random() % 16.
    for (int i = 0; i < 8; ++i) name += kHex[random() % 16];
    return name;
}

// Appended only when the backslash layout is refused.
const char* const kSubfolderChoice =
    "Escolha \"Subpasta da galeria\" em \"Pasta das miniaturas no servidor\" nesta janela "
    "(PastaMiniaturas=1) e teste de novo.";

// The thumbnail folder in the layout chosen, tried the way a run makes a new
// gallery's folders, under a test folder that is removed again: MKD and CWD
// of the photo folder, MKD and CWD of the thumbnail folder, then RMD of both.
// Making and removing an empty folder of its own is the least a real site
// notices: nothing existing is entered, written or listed, and only a folder
// the check made is removed.
CheckStep thumbStep(FtpClient& ftp, const std::string& base, const std::string& thumbName,
                    ThumbFolderLayout layout, const std::string& testFolder) {
    // With base "/g/", test folder "t" and thumbnail name "m", the subfolder layout makes
    // "/g/t/m", and the other layout makes "/g/t\m" next to the photo folder.
    const bool subfolder = layout == ThumbFolderLayout::Subfolder;
    const std::string photoDir = base + testFolder + "/";
    const std::string thumbDir = base + testFolder + (subfolder ? "/" : "\\") + thumbName;
    const std::string where = subfolder ? " (subpasta da galeria)" : " (nome com barra invertida)";
    std::vector<std::string> made;
    // cleanUp first goes back to the base, ignoring any error there, and then removes the folders
    // in the reverse order they were made, so the thumbnail folder goes before the photo folder
    // that may hold it. A single failed removal makes it return false, which adds the note about
    // the leftover folder.
    auto cleanUp = [&]() -> bool {
        bool removed = true;
        try {
            ftp.changeDir(base);
        } catch (const std::exception&) {
        }
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            try {
                ftp.removeDir(*it);
            } catch (const std::exception&) {
                removed = false;
            }
        }
        return removed;
    };
    const std::string leftBehind = " A pasta de teste " + photoDir +
                                   " n\xE3o p\xF4"
                                   "de ser apagada: apague-a no servidor.";
    try {
        ftp.makeDir(photoDir);
        // A folder is recorded only after its MKD succeeds, so cleanUp removes only folders this
        // check made.
        made.push_back(photoDir);
        // Only FtpReplyError is caught here; other exceptions leave the function, and
        // checkConnection turns them into a failed "miniaturas" step.
        ftp.changeDir(photoDir);
    } catch (const FtpReplyError& e) {
        const bool removed = cleanUp();
        return failed("miniaturas", "O servidor FTP n\xE3o deixou criar uma pasta de galeria em " +
                                        base + " (" + e.what() +
                                        "). Confira a pasta base e as permiss\xF5"
                                        "es de grava\xE7\xE3o dela." +
                                        (removed ? "" : leftBehind));
    }
    try {
        ftp.makeDir(thumbDir);
        made.push_back(thumbDir);
        ftp.changeDir(thumbDir);
    } catch (const FtpReplyError& e) {
        const bool removed = cleanUp();
        std::string text = "O servidor FTP recusou a pasta das miniaturas " + thumbDir + where +
                           " (" + e.what() + ").";
        // Only the backslash layout gets the subfolder suggestion; in the subfolder layout the
        // refusal is blamed on the base folder's permissions.
        if (!subfolder)
            text += std::string(" Este servidor n\xE3o aceita \"\\\" no nome da pasta. ") +
                    kSubfolderChoice;
        else
            text += " Confira as permiss\xF5"
                    "es da pasta base no servidor.";
        return failed("miniaturas", text + (removed ? "" : leftBehind));
    }
    // The success path cleans up too; if a removal fails, the step still passes but carries the
    // leftover note.
    const bool removed = cleanUp();
    return passed("miniaturas", "A pasta das miniaturas" + where + " pode ser criada: " + thumbDir +
                                    " foi criada e apagada." + (removed ? "" : leftBehind));
}

CheckStep siteStep(HttpClient& http, const TConfig& config, const TSitePaths& sitePaths) {
    // The two parts are joined with nothing in between.
    const std::string address = config.BaseSite + sitePaths.Galeria;
    try {
        // The body is not used; only whether the GET throws decides the step.
        http.get(address);
        return passed("galerias", "Lista de galerias recebida de " + address + ".");
    } catch (const std::exception& e) {
        return failed("galerias", "Site inacess\xEDvel: " + address + " (" + e.what() +
                                      "). Confira o endere\xE7o do site nas configura\xE7\xF5"
                                      "es.");
    }
}

}  // namespace

std::vector<CheckStep> checkConnection(FtpClient& ftp, HttpClient& http, const TConfig& config,
                                       const TConexao& conexao, const TSitePaths& sitePaths) {
    std::vector<CheckStep> steps;
    // The client is configured before connecting, so the security and mode options apply from the
    // first connection.
    ftp.configure(ftpSettingsFor(conexao));
    steps.push_back(connectStep(ftp, config, conexao));
    // A failed login skips both the data step and the thumbnail step.
    if (steps.back().ok) {
        bool baseMissing = false;
        steps.push_back(dataStep(ftp, config, conexao, baseMissing));
        // A missing base folder has been told already; nothing could be made in it.
        if (!baseMissing && ftp.connected()) {
            // Catches what thumbStep lets out, so the site step still runs afterwards.
            try {
                steps.push_back(thumbStep(ftp, remoteBase(config.BasePath), sitePaths.Thumb,
                                          conexao.PastaMiniaturas, testFolderName()));
            } catch (const std::exception& e) {
                steps.push_back(
                    failed("miniaturas", std::string("A pasta das miniaturas n\xE3o p\xF4"
                                                     "de ser testada: ") +
                                             e.what()));
            }
        }
    }
    // Disconnect errors are swallowed so the site step is always reached. The list ends with 2 to
    // 4 steps: "servidor" and "galerias" at the least.
    try {
        if (ftp.connected()) ftp.disconnect();
    } catch (const std::exception&) {
    }
    steps.push_back(siteStep(http, config, sitePaths));
    return steps;
}

namespace {

class CheckCancelled : public Error {
public:
    // Thrown by the wait handler and by CancellableHttp once the flag is set.
    CheckCancelled() : Error("Teste da conex\xE3o interrompido.") {}
};

// The site, not asked once the check is cancelled.
class CancellableHttp final : public HttpClient {
public:
    CancellableHttp(HttpClient& http, const std::atomic<bool>& cancelled)
        : http_(http), cancelled_(cancelled) {}
    std::string get(const std::string& url) override {
        // The flag is read only before a request starts; a GET already under way is not
        // interrupted.
        if (cancelled_) throw CheckCancelled();
        return http_.get(url);
    }
    void disconnect() override { http_.disconnect(); }

private:
    HttpClient& http_;
    const std::atomic<bool>& cancelled_;
};

}  // namespace

RunnerConnectionChecks::RunnerConnectionChecks(EventLoop& loop, MakeRunner makeRunner,
                                               MakeClients makeClients)
    : loop_(loop), makeRunner_(std::move(makeRunner)), makeClients_(std::move(makeClients)),
      self_(std::make_shared<RunnerConnectionChecks*>(this)) {}

RunnerConnectionChecks::~RunnerConnectionChecks() {
    // self_ is reset first so that any ended() call already posted is dropped. Every flag is set
    // before any drain, so all pieces can stop at their next wait instead of one after another;
    // clear() destroys the runners only after each has drained.
    self_.reset();
    for (auto& entry : checks_) *entry.second.cancelled = true;
    for (auto& entry : checks_) entry.second.runner->drain();
    checks_.clear();
}

ConnectionChecks::Id RunnerConnectionChecks::start(const TConfig& config, const TConexao& conexao,
                                                   const TSitePaths& sitePaths, Done done) {
    // Ids start at 1 and only grow, so 0 is never handed out and no id is reused.
    const Id id = next_++;
    Check& check = checks_[id];
    check.runner = makeRunner_();
    check.cancelled = std::make_shared<std::atomic<bool>>(false);
    check.done = std::move(done);
    // config, conexao and sitePaths are copied, so the caller's objects may change or go. The
    // cancel flag is held through a shared_ptr, so it outlives the erase of the Check entry.
    check.runner->run([&loop = loop_, makeClients = makeClients_, cancelled = check.cancelled,
                       self = std::weak_ptr<RunnerConnectionChecks*>(self_), id, config, conexao,
                       sitePaths] {
        std::vector<CheckStep> steps;
        // A check cancelled before its piece starts makes no clients and posts an empty list of
        // steps.
        if (!*cancelled) {
            try {
                // The clients are made on the runner's thread and destroyed at the end of this try
                // block, before the post.
                Clients clients = makeClients();
                clients.ftp->setWaitHandler([cancelled] {
                    if (*cancelled) throw CheckCancelled();
                });
                CancellableHttp http(*clients.http, *cancelled);
                steps = checkConnection(*clients.ftp, http, config, conexao, sitePaths);
            } catch (const std::exception& e) {
                // An exception that leaves client creation or checkConnection becomes a single
                // failed step named "teste".
                steps = {{"teste", false, e.what(), {}}};
            } catch (...) {
                steps = {{"teste", false, "O teste da conex\xE3o falhou.", {}}};
            }
        }
        // The piece's last act: its runner may go once this has come.
        loop.post([self, id, steps = std::move(steps)] {
            // Runs on the loop's thread; once the object is gone, lock() fails and nothing
            // happens.
            if (const auto owner = self.lock()) (*owner)->ended(id, steps);
        });
    });
    return id;
}

// The entry stays, because its runner must live until the piece's posted ended() removes it;
// underWay() still counts it until then.
void RunnerConnectionChecks::cancel(Id id) {
    const auto it = checks_.find(id);
    if (it == checks_.end()) return;
    *it->second.cancelled = true;
    // Clearing done is what keeps the caller's callback from ever running.
    it->second.done = nullptr;
}

void RunnerConnectionChecks::ended(Id id, const std::vector<CheckStep>& steps) {
    const auto it = checks_.find(id);
    if (it == checks_.end()) return;
    // done is moved out and the entry erased before the call, so done may start or cancel other
    // checks without touching this entry, and the runner is already destroyed when done runs.
    const Done done = std::move(it->second.done);
    checks_.erase(it);
    if (done) done(steps);
}

}  // namespace pelicarta
