// The longest stretch the main window goes without handling its events during
// a run of 20 photos of 4000 x 3000: the real TfrmPelicarta (offscreen unless
// QT_QPA_PLATFORM says otherwise) with the real FTP, HTTP and image clients
// against a local pyftpdlib server and web site. A 1 ms timer on the window's
// thread measures the gaps between its firings; each gap is put down to what
// ran in it, in this order: the image preparation, the preview's decode, the
// FTP or HTTP client, and otherwise the window's own work. Goal: no gap above
// 16 ms; the report gives the longest gap of each kind, so that what remains
// can be told apart. The run goes on from the window's event loop: the FTP
// operations run on their connections' own threads (their ends are the
// run's steps, the window's own work), so the network's share of the
// window's thread is the HTTP client's, on the loop.
//
// With --mixed it sends the 100-photo corpus instead (40 of 4000 x 3000, 40 of
// 1600 x 1200, 10 JPEGs of 800 x 600 and 10 GIFs of 640 x 480), and with
// --in-process it prepares in the window's own process and thread, as the
// program did before its workers. Either way it also reports the cores used
// (CPU time of the window's process and of its workers over the wall time)
// and the window process's peak memory during the run above its idle size.
//
//     cmake --build build --target bench_window_run && build/bench/window_run/bench_window_run
//     [photos] [--mixed] [--in-process] [--workers-started] [--gaps]
//
// --workers-started sends four photos first, outside the measure, so that the
// measured run finds the pool's workers running, as every run after the
// first of a session does.
//
// --gaps lists every gap above 16 ms with its start and end on the monotonic
// clock (the clock of `perf record -k CLOCK_MONOTONIC`) and the window
// thread's id, to find the gap in a scheduler trace.
#include <FreeImage.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "app/window/preview_panel.h"
#include "bench/run/local_server.h"
#include "bench/run/phase_clock.h"
#include "bench/run/phased_loop.h"
#include "bench/run/photo_set.h"
#include "bench/run/timing_ftp_client.h"
#include "bench/run/timing_http_client.h"
#include "platform/curl/curl_http_client.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_ui.h"
#include "queue/photo_queue.h"
#include "settings/settings_file.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/temp_dir.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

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
const char* const kKindNames[kKinds] = {"image preparation", "preview decode", "FTP or HTTP client",
                                        "window's own work"};

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The peak resident size counts from here on.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One of the corpus's smaller sources, made from a cached photo: a JPEG of
// 800 x 600 or a GIF of 640 x 480.
std::string smallerCopy(const std::string& source, const std::string& target, bool gif) {
    FIBITMAP* full = FreeImage_Load(FIF_JPEG, source.c_str(), 0);
    FIBITMAP* small = FreeImage_Rescale(full, gif ? 640 : 800, gif ? 480 : 600, FILTER_CATMULLROM);
    if (gif) {
        FIBITMAP* palettized = FreeImage_ColorQuantize(small, FIQ_WUQUANT);
        FreeImage_Save(FIF_GIF, palettized, target.c_str(), 0);
        FreeImage_Unload(palettized);
    } else {
        FreeImage_Save(FIF_JPEG, small, target.c_str(), 90);
    }
    FreeImage_Unload(small);
    FreeImage_Unload(full);
    return target;
}

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Gaps {
    // The window thread's own CPU time in its longest gap: on a loaded machine
    // a gap may be mostly time the thread waited for a core.
    std::array<double, kKinds> longestCpu{};
    std::array<double, kKinds> longest{};
    std::array<int, kKinds> over16{};
    std::array<int, kKinds> count{};
};

struct LongGap {
    double startS = 0;  // monotonic clock, seconds
    double endS = 0;
    double cpuMs = 0;
    Kind kind = kWindow;
};

double monotonicSeconds(Steady::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int wanted = 20;
    bool mixed = false;
    bool inProcess = false;
    bool listGaps = false;
    bool workersStarted = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mixed") == 0)
            mixed = true;
        else if (std::strcmp(argv[i], "--gaps") == 0)
            listGaps = true;
        else if (std::strcmp(argv[i], "--workers-started") == 0)
            workersStarted = true;
        else if (std::strcmp(argv[i], "--in-process") == 0)
            inProcess = true;
        else
            wanted = std::max(1, std::atoi(argv[i]));
    }

    test::TempDir root;
    std::vector<std::string> photos;
    const std::vector<std::string> cached = bench::ensurePhotoSet(BENCH_PHOTO_CACHE_DEFAULT).paths;
    if (mixed) {
        std::vector<std::string> large, medium;
        for (const std::string& path : cached)
            (path.find("4000x3000") != std::string::npos ? large : medium).push_back(path);
        for (int i = 0; i < 40; ++i) {
            photos.push_back(large.at(static_cast<std::size_t>(i)));
            photos.push_back(medium.at(static_cast<std::size_t>(i)));
            if (i % 4 == 3) {
                const std::string n = std::to_string(i / 4);
                photos.push_back(smallerCopy(medium.at(40 + static_cast<std::size_t>(i / 4) % 10),
                                             root.file("small-" + n + ".jpg"), false));
                photos.push_back(smallerCopy(large.at(40 + static_cast<std::size_t>(i / 4) % 10),
                                             root.file("small-" + n + ".gif"), true));
            }
        }
    } else {
        for (const std::string& path : cached)
            if (path.find("4000x3000") != std::string::npos &&
                static_cast<int>(photos.size()) < wanted)
                photos.push_back(path);
    }

    const std::string ftpHome = root.file("ftp");
    std::filesystem::create_directories(ftpHome + "/fotos");
    root.write("site.json", R"({"/insere": {"status": 200, "body": "OK"}})");
    bench::LocalServer ftpServer("ftp_server.py", {"--user", "fotografo", "--password", "s3nha",
                                                   "--home", ftpHome, "--port", "0"});
    bench::LocalServer site("http_server.py",
                            {"--config", root.file("site.json"), "--log", root.file("site.log")});

    YesUi ui;
    PosixClock clock;
    SodiumSecretProtector secrets;
    SettingsFile settingsFile(root.path(), ui, secrets);
    Settings settings;
    settings.Config = {"fotografo", "s3nha", "127.0.0.1:" + std::to_string(ftpServer.port()),
                       "/fotos", "http://127.0.0.1:" + std::to_string(site.port()) + "/"};
    settings.ImageLimits = {500, 141, 500, 141, 123};
    settingsFile.saveSitePaths({"galerias.txt", "insere?galeria=", "&foto=", "thumbs"});

    bench::PhaseClock phases;
    WindowServices services;
    services.loop = std::make_unique<QtEventLoop>();
    EventLoop& loop = *services.loop;
    // The HTTP client's work on the window's thread counts as the network's.
    bench::PhasedLoop httpLoop(loop, phases, bench::Phase::Http);
    services.http = std::make_unique<bench::TimingHttpClient>(
        std::make_unique<CurlHttpClient>(CurlHttpSettings(), &httpLoop), phases);
    const auto ftpTimings = std::make_shared<bench::FtpTimings>();
    services.newFtp = [ftpTimings] {
        return std::make_unique<bench::TimingFtpClient>(std::make_unique<QtFtpClient>(),
                                                        ftpTimings);
    };
    // Photos are prepared as the program prepares them: in its pool of worker
    // processes; or, to compare, in the window's own thread, each at its turn.
    FreeImageLibrary library;
    InProcessPreparer inProcessPreparer(library);
    if (inProcess)
        services.preparer =
            std::make_unique<test::LoopPreparer>(loop, inProcessPreparer, /*lazy=*/true);
    else
        services.preparer =
            std::make_unique<WorkerPool>(WorkerPoolSettings{BENCH_PREP_WORKER_DEFAULT}, &loop);

    auto owned =
        std::make_unique<TfrmPelicarta>(ui, clock, settings, settingsFile, std::move(services));
    TfrmPelicarta& window = *owned;
    ui.setMainWindow(&window);
    window.show();
    // As many photos as the pool may have workers (at most 4), so that each
    // worker is started.
    int sentBefore = 0;
    if (workersStarted) {
        for (; sentBefore < 4; ++sentBefore)
            window.photoQueue().AddFile(photos.at(static_cast<std::size_t>(sentBefore)), 12);
        window.findChild<QPushButton*>(QStringLiteral("btnTransferir"))->click();
        while (window.run().inProgress())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (const std::string& path : photos) window.photoQueue().AddFile(path, 12);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    PreviewPanel& preview = *window.findChild<PreviewPanel*>();
    const int decodesBefore = preview.decodeCount();
    const int preparedBefore = preview.preparedCount();
    Gaps gaps;
    std::vector<LongGap> longGaps;
    Steady::time_point last = Steady::now();
    double lastCpu = threadCpuMs();
    int decodesSeen = preview.decodeCount();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Steady::time_point now = Steady::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        const double cpuNow = threadCpuMs();
        const double cpuMs = cpuNow - lastCpu;
        lastCpu = cpuNow;
        const unsigned touched = phases.takeTouched();
        const bool decoded = preview.decodeCount() != decodesSeen;
        decodesSeen = preview.decodeCount();
        const auto bit = [](bench::Phase p) { return 1u << static_cast<int>(p); };
        const Kind kind = (touched & bit(bench::Phase::Prepare)) ? kPreparation
                          : decoded                              ? kPreview
                          : (touched & (bit(bench::Phase::Ftp) | bit(bench::Phase::Http)))
                              ? kNetwork
                              : kWindow;
        gaps.longest[kind] = std::max(gaps.longest[kind], ms);
        gaps.longestCpu[kind] = std::max(gaps.longestCpu[kind], cpuMs);
        ++gaps.count[kind];
        if (ms > 16.0) {
            ++gaps.over16[kind];
            longGaps.push_back(
                {monotonicSeconds(now) - ms / 1e3, monotonicSeconds(now), cpuMs, kind});
        }
    });

    bool clicked = false;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const long idleKb = statusKb("VmRSS:");
    resetPeakMemory();
    const double selfBefore = cpuSeconds(RUSAGE_SELF);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    const Steady::time_point start = Steady::now();
    QTimer::singleShot(0, &window, [&] {
        ticker.start();
        last = Steady::now();
        lastCpu = threadCpuMs();
        phases.takeTouched();
        window.findChild<QPushButton*>(QStringLiteral("btnTransferir"))->click();
        clicked = true;
    });
    // The click starts the run; the run goes on from the loop until it returns.
    while (!clicked || window.run().inProgress())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    const long peakKb = statusKb("VmHWM:");

    const QueueTable& table = window.photoQueue().table();
    int sent = -sentBefore;
    for (int i = 0; i < table.rowCount(); ++i)
        sent += table.row(i).Estado.value_or(0) == stDone ? 1 : 0;
    const int decodes = preview.decodeCount() - decodesBefore;
    const int fromPrepared = preview.preparedCount() - preparedBefore;
    // The window goes, and with it the pool, which reaps its workers: their
    // CPU time is then the children's (the servers are still running).
    owned.reset();
    const double selfCpu = cpuSeconds(RUSAGE_SELF) - selfBefore;
    const double workersCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    const double cpu = selfCpu + workersCpu;
    std::printf("%d of %zu photos (%s) sent in %.1f s (%.2f photos/s), %d preview decode(s), "
                "%d of them from a prepared picture; preparing %s\n",
                sent, photos.size(), mixed ? "mixed corpus" : "4000 x 3000", seconds,
                sent / seconds, decodes, fromPrepared,
                inProcess ? "in the window's thread" : "in worker processes");
    std::printf("cores used: %.2f (%.2f s of CPU in the window's process and %.2f s in its workers "
                "over %.2f s)\n",
                cpu / seconds, selfCpu, workersCpu, seconds);
    std::printf("window process memory: idle %.1f MB, peak during the run %.1f MB, %.1f MB above "
                "idle (goal <= 20)\n",
                idleKb / 1024.0, peakKb / 1024.0, (peakKb - idleKb) / 1024.0);
    std::printf("phases: preparation %.2f s, FTP %.2f s, HTTP %.2f s\n",
                phases.seconds(bench::Phase::Prepare), phases.seconds(bench::Phase::Ftp),
                phases.seconds(bench::Phase::Http));
    double longest = 0;
    for (int k = 0; k < kKinds; ++k) {
        std::printf("  %-20s longest gap %7.2f ms (thread CPU in a gap at most %6.2f ms); %5d "
                    "gaps, %3d above 16 ms\n",
                    kKindNames[k], gaps.longest[k], gaps.longestCpu[k], gaps.count[k],
                    gaps.over16[k]);
        longest = std::max(longest, gaps.longest[k]);
    }
    const double withoutPreparation =
        std::max({gaps.longest[kPreview], gaps.longest[kNetwork], gaps.longest[kWindow]});
    std::printf(
        "longest event-loop block: %.2f ms overall, %.2f ms outside the image preparation\n",
        longest, withoutPreparation);
    if (listGaps) {
        std::printf("window thread %d; run from %.6f to %.6f; gaps above 16 ms (monotonic "
                    "clock, s):\n",
                    static_cast<int>(::gettid()), monotonicSeconds(start),
                    monotonicSeconds(start) + seconds);
        for (const LongGap& g : longGaps)
            std::printf("  %.6f to %.6f  %6.2f ms, thread CPU %5.2f ms, %s\n", g.startS, g.endS,
                        (g.endS - g.startS) * 1e3, g.cpuMs, kKindNames[g.kind]);
    }
    const bool met = sent == static_cast<int>(photos.size()) && longest <= 16.0;
    std::printf("%s\n",
                met ? "goal met (no block above 16 ms)" : "GOAL MISSED (a block above 16 ms)");
    return met ? 0 : 1;
}
