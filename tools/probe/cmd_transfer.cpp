// transfer <settings dir> --gallery <code> [--ftps] [--passive]
//          [--trust <fingerprint>] <file> ...: queues the files for that
// gallery and runs one whole upload run with the settings of <settings dir>,
// without a display (the confirmation is answered Yes). --ftps speaks
// explicit FTPS, --passive opens the data connections in passive mode, and
// --trust accepts a certificate with that SHA-256 fingerprint for the
// settings' FTP host although it does not check (the last one given counts).
// Without them, the `Conexao` section's options hold (Seguranca, Modo and the
// trusted certificates); the command-line options are taken over them.
// The run is the window's: the same engine, the same clients (one FTP
// connection per session, on a thread of its own), the same options of the
// `Conexao` section (Simultaneos, Seguranca, Modo, PastaMiniaturas).
// Prints one line per row, `id=<n> estado=<n> msg=<text>` (msg: the row's own
// text, at most 100 characters); a row that ended in error is followed by a
// line `erro=<text>` with the whole text of its error, cause and remedy. Then
// `pending=<n>`, and `aviso=<text>` for a notice of the run (a session that
// could not be opened). An error that ended the run is printed as `message=<text>`.
#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <map>

#include "app/window_services.h"
#include "platform/ftp/ftp_certificate_check.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/sodium_secret_protector.h"
#include "queue/photo_queue.h"
#include "settings/integer_text.h"
#include "settings/settings_file.h"
#include "text/cp1252.h"
#include "text/text_rules.h"
#include "tools/probe/probe.h"
#include "transfer/ftp_options.h"
#include "transfer/upload_run.h"

namespace pelicarta::probe {
namespace {

constexpr const char* kUsage = "transfer <settings dir> --gallery <code> [--ftps] [--passive] "
                               "[--trust <fingerprint>] <file> ...";

struct TransferOptions {
    std::int32_t gallery = 0;
    bool ftps = false;
    bool passive = false;
    std::vector<std::string> trusted;
    std::vector<std::string> files;
};

std::optional<TransferOptions> parseOptions(const Args& args) {
    if (args.size() < 4 || args[1] != "--gallery") return std::nullopt;
    const auto gallery = parseIntegerText(args[2]);
    if (!gallery) return std::nullopt;
    TransferOptions options;
    options.gallery = *gallery;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--ftps") {
            options.ftps = true;
        } else if (args[i] == "--passive") {
            options.passive = true;
        } else if (args[i] == "--trust") {
            if (i + 1 == args.size()) return std::nullopt;
            const std::string fingerprint = normalFingerprint(args[++i]);
            if (fingerprint.empty()) {
                std::cerr << "--trust: not a SHA-256 fingerprint: " << args[i] << '\n';
                return std::nullopt;
            }
            options.trusted.push_back(fingerprint);
        } else {
            options.files.push_back(args[i]);
        }
    }
    if (options.files.empty()) return std::nullopt;
    return options;
}

// "name" or "name:port" -> "name", as the FTP client names the host.
std::string hostOnly(const std::string& hostname) {
    const std::size_t colon = hostname.rfind(':');
    if (colon == std::string::npos || colon + 1 == hostname.size()) return hostname;
    for (std::size_t i = colon + 1; i < hostname.size(); ++i)
        if (hostname[i] < '0' || hostname[i] > '9') return hostname;
    return hostname.substr(0, colon);
}

// The options given on the command line over those of the `Conexao` section.
void applyOptions(const TransferOptions& options, const std::string& hostname, TConexao& conexao) {
    if (options.ftps) conexao.Seguranca = ConnectionSecurity::ExplicitFtps;
    if (options.passive) conexao.Modo = DataConnectionMode::Passive;
    std::string host = hostOnly(hostname);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // One fingerprint per host: the last one given.
    for (const std::string& fingerprint : options.trusted) conexao.Confiaveis[host] = fingerprint;
}

class ProbeHost : public QueueHost {
public:
    explicit ProbeHost(std::int32_t gallery) : gallery_(gallery) {}
    std::optional<std::int32_t> selectedGallery() override { return gallery_; }
    bool running() override { return false; }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

private:
    std::int32_t gallery_;
};

// No window: the progress goes nowhere; widths are estimated.
class ProbeRunView : public RunView {
public:
    void showProgress(int) override {}
    void setProgressPosition(int) override {}
    void setProgressLabel(const std::string&) override {}
    void hideProgress() override {}
    int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 6; }
    void setStateColumnWidth(int) override {}
    void percentChanged() override {}
    bool gallerySelected() override { return true; }
};

// Keeps each entry's whole error text and the run's notices; ends the
// application's loop once the run has returned.
class ProbeObserver : public RunObserver {
public:
    void entryFinished(const EntryOutcome& outcome) override {
        if (outcome.state < 0)
            errors[outcome.id] = outcome.errorText;
        else
            errors.erase(outcome.id);
    }
    void runNotice(const std::string& text) override { notices.push_back(text); }
    void runReturned() override { QCoreApplication::quit(); }
    std::map<std::int32_t, std::string> errors;
    std::vector<std::string> notices;
};

int transfer(const Args& args) {
    const std::optional<TransferOptions> options = parseOptions(args);
    if (!options) return usageError(kUsage);

    int argc = 1;
    char name[] = "pelicarta-probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    ProbeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file(args[0], ui, secrets);
    Settings settings;
    file.LoadConfig(settings);
    applyOptions(*options, settings.Config.Hostname, settings.Conexao);
    const TSitePaths sitePaths = file.readSitePaths();

    ProbeHost host(options->gallery);
    PhotoQueue queue(ui, host);
    queue.table().open();
    for (const std::string& file : options->files) queue.AddFile(file, options->gallery);

    ProbeRunView view;
    WindowServices services;
    services.completeWithRealServices();
    PosixClock clock;
    UploadRun run(RunServices{ui, view, *services.loop, [&services] { return services.newLink(); },
                              *services.http, *services.preparer, *services.paths,
                              *services.random, clock},
                  settings, sitePaths, queue);
    ProbeObserver observer;
    run.addObserver(&observer);
    if (run.TransferFiles()) QCoreApplication::exec();

    const QueueTable& table = queue.table();
    for (int i = 0; i < table.rowCount(); ++i) {
        const QueueRow& row = table.row(i);
        std::cout << "id=" << row.Id << " estado=" << row.Estado.value_or(0)
                  << " msg=" << cp1252ToUtf8(row.Msg) << '\n';
        const auto error = observer.errors.find(row.Id);
        if (row.Estado.value_or(0) < 0 && error != observer.errors.end())
            std::cout << "erro=" << cp1252ToUtf8(SingleLine(error->second)) << '\n';
    }
    std::cout << "pending=" << queue.pending().size() << '\n';
    for (const std::string& notice : observer.notices)
        std::cout << "aviso=" << cp1252ToUtf8(notice) << '\n';
    std::cout << std::flush;
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("transfer", kUsage, transfer);

}  // namespace pelicarta::probe
