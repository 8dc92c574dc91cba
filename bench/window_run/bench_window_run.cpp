// The longest stretch the main window goes without handling its events during
// a run of 20 photos of 4000 x 3000: the real TfrmPelicarta (offscreen unless
// QT_QPA_PLATFORM says otherwise) with the real FTP, HTTP and image clients
// against a local pyftpdlib server and web site. A 1 ms timer on the window's
// thread measures the gaps between its firings; each gap is put down to what
// ran in it, in this order: the image preparation, the preview's decode, the
// FTP or HTTP client, and otherwise the window's own work. Goal: no gap above
// 16 ms; the report gives the longest gap of each kind, so that what remains
// can be told apart.
//
//     cmake --build build --target bench_window_run && build/bench/window_run/bench_window_run [photos]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "app/window/preview_panel.h"
#include "bench/run/local_server.h"
#include "bench/run/phase_clock.h"
#include "bench/run/photo_set.h"
#include "bench/run/timing_ftp_client.h"
#include "bench/run/timing_http_client.h"
#include "platform/curl/curl_http_client.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/worker_pool.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_ui.h"
#include "queue/photo_queue.h"
#include "settings/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pelicarta;
using Steady = std::chrono::steady_clock;

// The real Ui, with the run's question answered Yes without a box.
class YesUi : public QtUi {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override {
        if (request.buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
        std::fprintf(stderr, "box: %s\n", request.text.c_str());
        return MsgResult::Ok;
    }
};

enum Kind { kPreparation, kPreview, kNetwork, kWindow, kKinds };
const char* const kKindNames[kKinds] = {"image preparation", "preview decode", "FTP or HTTP client", "window's own work"};

struct Gaps {
    std::array<double, kKinds> longest{};
    std::array<int, kKinds> over16{};
    std::array<int, kKinds> count{};
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    std::vector<std::string> photos;
    for (const std::string& path : bench::ensurePhotoSet(BENCH_PHOTO_CACHE_DEFAULT).paths)
        if (path.find("4000x3000") != std::string::npos && static_cast<int>(photos.size()) < wanted)
            photos.push_back(path);

    test::TempDir root;
    const std::string ftpHome = root.file("ftp");
    std::filesystem::create_directories(ftpHome + "/fotos");
    root.write("site.json", R"({"/insere": {"status": 200, "body": "OK"}})");
    bench::LocalServer ftpServer("ftp_server.py", {"--user", "fotografo", "--password", "s3nha", "--home", ftpHome,
                                                   "--port", "0"});
    bench::LocalServer site("http_server.py", {"--config", root.file("site.json"), "--log", root.file("site.log")});

    YesUi ui;
    PosixClock clock;
    SodiumSecretProtector secrets;
    SettingsFile settingsFile(root.path(), ui, secrets);
    Settings settings;
    settings.Config = {"fotografo", "s3nha", "127.0.0.1:" + std::to_string(ftpServer.port()), "/fotos",
                       "http://127.0.0.1:" + std::to_string(site.port()) + "/"};
    settings.ImageLimits = {500, 141, 500, 141, 123};
    settingsFile.SaveSitePaths({"galerias.txt", "insere?galeria=", "&foto=", "thumbs"});

    bench::PhaseClock phases;
    QtFtpClient realFtp;
    CurlHttpClient realHttp;
    WindowServices services;
    services.ftp = std::make_unique<bench::TimingFtpClient>(realFtp, phases);
    services.http = std::make_unique<bench::TimingHttpClient>(realHttp, phases);
    // Photos are prepared as the program prepares them: in its pool of worker processes.
    services.preparer = std::make_unique<WorkerPool>(WorkerPoolSettings{BENCH_PREP_WORKER_DEFAULT});

    TfrmPelicarta window(ui, clock, settings, settingsFile, std::move(services));
    ui.setMainWindow(&window);
    window.show();
    for (const std::string& path : photos) window.photoQueue().AddFile(path, 12);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    PreviewPanel& preview = *window.findChild<PreviewPanel*>();
    Gaps gaps;
    Steady::time_point last = Steady::now();
    int decodesSeen = preview.decodeCount();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Steady::time_point now = Steady::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        const unsigned touched = phases.takeTouched();
        const bool decoded = preview.decodeCount() != decodesSeen;
        decodesSeen = preview.decodeCount();
        const auto bit = [](bench::Phase p) { return 1u << static_cast<int>(p); };
        const Kind kind = (touched & bit(bench::Phase::Prepare))                          ? kPreparation
                          : decoded                                                          ? kPreview
                          : (touched & (bit(bench::Phase::Ftp) | bit(bench::Phase::Http))) ? kNetwork
                                                                                             : kWindow;
        gaps.longest[kind] = std::max(gaps.longest[kind], ms);
        ++gaps.count[kind];
        if (ms > 16.0) ++gaps.over16[kind];
    });

    bool done = false;
    const Steady::time_point start = Steady::now();
    QTimer::singleShot(0, &window, [&] {
        ticker.start();
        last = Steady::now();
        phases.takeTouched();
        window.findChild<QPushButton*>(QStringLiteral("btnTransferir"))->click();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();

    const QueueTable& table = window.photoQueue().table();
    int sent = 0;
    for (int i = 0; i < table.rowCount(); ++i) sent += table.row(i).Estado.value_or(0) == stDone ? 1 : 0;
    std::printf("%d of %zu photos of 4000 x 3000 sent in %.1f s (%.2f photos/s), %d preview decode(s)\n", sent,
                photos.size(), seconds, sent / seconds, preview.decodeCount());
    std::printf("phases: preparation %.2f s, FTP %.2f s, HTTP %.2f s\n", phases.seconds(bench::Phase::Prepare),
                phases.seconds(bench::Phase::Ftp), phases.seconds(bench::Phase::Http));
    double longest = 0;
    for (int k = 0; k < kKinds; ++k) {
        std::printf("  %-20s longest gap %7.2f ms; %5d gaps, %3d above 16 ms\n", kKindNames[k], gaps.longest[k],
                    gaps.count[k], gaps.over16[k]);
        longest = std::max(longest, gaps.longest[k]);
    }
    const double withoutPreparation = std::max({gaps.longest[kPreview], gaps.longest[kNetwork], gaps.longest[kWindow]});
    std::printf("longest event-loop block: %.2f ms overall, %.2f ms outside the image preparation\n", longest,
                withoutPreparation);
    const bool met = sent == static_cast<int>(photos.size()) && longest <= 16.0;
    std::printf("%s\n", met ? "goal met (no block above 16 ms)" : "GOAL MISSED (a block above 16 ms)");
    return met ? 0 : 1;
}
