// transfer <settings dir> --gallery <code> <file> ...: queues the files for
// that gallery and runs one whole upload run with the settings of <settings
// dir>, without a display (the confirmation is answered Yes). Prints one line
// per row, `id=<n> estado=<n> msg=<text>`, then `pending=<n>`.
#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/curl/curl_http_client.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/worker_pool.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "queue/photo_queue.h"
#include "settings/integer_text.h"
#include "settings/settings_file.h"
#include "text/cp1252.h"
#include "tools/probe/probe.h"
#include "transfer/upload_run.h"

namespace pelicarta::probe {
namespace {

constexpr const char* kUsage = "transfer <settings dir> --gallery <code> <file> ...";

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
    void setTransferEnabled(bool) override {}
    void setIncludeEnabled(bool) override {}
    bool gallerySelected() override { return true; }
};

int transfer(const Args& args) {
    if (args.size() < 4 || args[1] != "--gallery") return usageError(kUsage);
    const auto gallery = parseIntegerText(args[2]);
    if (!gallery) return usageError(kUsage);

    int argc = 1;
    char name[] = "pelicarta-probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    ProbeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file(args[0], ui, secrets);
    Settings settings;
    file.LoadConfig(settings);
    const TSitePaths sitePaths = file.ReadSitePaths();

    ProbeHost host(*gallery);
    PhotoQueue queue(ui, host);
    queue.table().open();
    for (std::size_t i = 3; i < args.size(); ++i) queue.AddFile(args[i], *gallery);

    ProbeRunView view;
    QtFtpClient ftp;
    CurlHttpClient http;
    WorkerPool preparer(WorkerPoolSettings{WorkerPool::besideExecutable()});
    PosixPaths paths;
    ClockRandom random;
    PosixClock clock;
    UploadRun run(RunServices{ui, view, ftp, http, preparer, paths, random, clock}, settings, sitePaths,
                  queue);
    run.TransferCommand();

    const QueueTable& table = queue.table();
    for (int i = 0; i < table.rowCount(); ++i) {
        const QueueRow& row = table.row(i);
        std::cout << "id=" << row.Id << " estado=" << row.Estado.value_or(0)
                  << " msg=" << cp1252ToUtf8(row.Msg) << '\n';
    }
    std::cout << "pending=" << queue.pending().size() << '\n' << std::flush;
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("transfer", kUsage, transfer);

}  // namespace pelicarta::probe
