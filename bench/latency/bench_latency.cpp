// Photos per second of an upload run against pyftpdlib and an HTTP site on
// 127.0.0.1, each behind tests/servers/latency_proxy.py, which holds every
// byte of the FTP control connection and of the site the given time each way
// (the data connections go straight to the server). The same 100 small photos
// (640 x 480) go with Simultaneos = 1 and with Simultaneos = 4, on fresh
// servers each time; the photos are prepared in the pool of pelicarta-prep
// workers the window uses. The goal: with 4 sessions at least 3.5 times the
// photos per second of one, at a 50 ms round trip.
//
// Rerun:
//   cmake --build build --target bench_latency
//   build/bench/latency/bench_latency [--photos 100] [--round-trips 50,150] [--sessions 1,4]
//   [--passive]
// --passive: the data connections in passive mode (Modo=1); by default
// active mode (PORT). In both the sessions' stores go at once.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/run/counting_run_view.h"
#include "bench/run/counting_ui.h"
#include "bench/run/local_server.h"
#include "bench/run/phase_clock.h"
#include "bench/run/run_to_end.h"
#include "platform/curl/curl_http_client.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_thread_runner.h"
#include "queue/photo_queue.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "transfer/upload_run.h"

namespace pelicarta::bench {
namespace {

struct Options {
    int photos = 100;
    std::vector<int> roundTrips{50, 150};
    std::vector<int> sessions{1, 4};
    bool passive = false;
};

std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
    return out;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--photos" && i + 1 < argc)
            o.photos = std::max(1, std::atoi(argv[++i]));
        else if (a == "--round-trips" && i + 1 < argc)
            o.roundTrips = numbers(argv[++i]);
        else if (a == "--sessions" && i + 1 < argc)
            o.sessions = numbers(argv[++i]);
        else if (a == "--passive")
            o.passive = true;
        else
            throw std::runtime_error("usage: bench_latency [--photos N] [--round-trips MS,...] "
                                     "[--sessions N,...] [--passive]");
    }
    return o;
}

class BenchHost : public QueueHost {
public:
    std::optional<std::int32_t> selectedGallery() override { return 12; }
    bool running() override { return false; }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        return a.compare(b);
    }
};

class BenchPaths : public SystemPaths {
public:
    explicit BenchPaths(std::string dir) : dir_(std::move(dir)) {}
    std::string executablePath() override { return dir_ + "/pelicarta"; }
    std::string temporaryDirectory() override { return dir_ + "/"; }
    std::string currentDirectory() override { return dir_; }

private:
    std::string dir_;
};

struct Pass {
    double seconds = 0;
    int sent = 0;
};

Pass runOnce(const std::vector<std::string>& photos, int roundTripMs, int sessions, bool passive) {
    test::TempDir root;
    std::filesystem::create_directories(root.file("ftp/fotos"));
    std::filesystem::create_directories(root.file("work"));
    root.write("site.json", R"({"/insere": {"status": 200, "body": "OK"}})");
    LocalServer ftpServer("ftp_server.py",
                          {"--user", "fotos", "--password", "senha", "--home", root.file("ftp")});
    LocalServer site("http_server.py",
                     {"--config", root.file("site.json"), "--log", root.file("site.log")});
    const std::string oneWay = std::to_string(roundTripMs / 2.0);
    LocalServer ftpProxy("latency_proxy.py",
                         {"--delay-ms", oneWay, std::to_string(ftpServer.port())});
    LocalServer siteProxy("latency_proxy.py", {"--delay-ms", oneWay, std::to_string(site.port())});

    PhaseClock phases;
    CountingUi ui(phases);
    CountingRunView view;
    BenchHost host;
    PhotoQueue queue(ui, host);
    queue.table().open();
    for (const auto& path : photos) queue.AddFile(path, 12);

    Settings settings;
    settings.Config = {"fotos", "senha", "127.0.0.1:" + std::to_string(ftpProxy.port()), "/fotos",
                       "http://127.0.0.1:" + std::to_string(siteProxy.port()) + "/"};
    settings.Conexao.Simultaneos = sessions;
    if (passive) settings.Conexao.Modo = DataConnectionMode::Passive;
    const TSitePaths sitePaths{"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};
    // As the window runs it: on its event loop, one FTP connection per
    // session on a thread of its own.
    QtEventLoop loop;
    CurlHttpClient http(CurlHttpSettings(), &loop);
    const auto newLink = [&loop] {
        return std::make_unique<FtpLink>(loop, std::make_unique<QtThreadRunner>(),
                                         [] { return std::make_unique<QtFtpClient>(); });
    };
    BenchPaths paths(root.file("work"));
    ClockRandom random;
    PosixClock clock;
    const char* worker = std::getenv("BENCH_PREP_WORKER");
    WorkerPool preparer(WorkerPoolSettings{worker ? worker : BENCH_PREP_WORKER_DEFAULT}, &loop);
    UploadRun run(RunServices{ui, view, loop, newLink, http, preparer, paths, random, clock},
                  settings, sitePaths, queue);

    const auto start = std::chrono::steady_clock::now();
    run.transferCommand();
    const auto end = turnUntilReturned(run);
    for (const auto& box : ui.boxes) std::fprintf(stderr, "run: box \"%s\"\n", box.c_str());
    Pass pass;
    pass.seconds = std::chrono::duration<double>(end - start).count();
    for (int i = 0; i < queue.table().rowCount(); ++i) {
        const QueueRow& row = queue.table().row(i);
        if (row.Estado.value_or(0) == stDone)
            ++pass.sent;
        else
            std::fprintf(stderr, "run: %s: estado %d \"%s\"\n", row.Arquivo.c_str(),
                         row.Estado.value_or(0), row.Msg.c_str());
    }
    return pass;
}

int benchMain(const Options& o) {
    test::TempDir photoDir;
    std::vector<std::string> photos;
    for (int i = 0; i < o.photos; ++i) {
        photos.push_back(photoDir.file("foto" + std::to_string(i) + ".jpg"));
        test::writeJpeg(photos.back(), 640, 480);
    }
    std::printf(
        "%d photos of 640 x 480; delay on the FTP control connection and the site; %s mode\n",
        o.photos, o.passive ? "passive" : "active");
    bool complete = true;
    for (int rtt : o.roundTrips) {
        double base = 0;
        for (int n : o.sessions) {
            const Pass pass = runOnce(photos, rtt, n, o.passive);
            const double rate = pass.sent / pass.seconds;
            if (n == o.sessions.front()) base = rate;
            std::printf(
                "round trip %3d ms  Simultaneos=%d  %6.1f s  %3d sent  %6.2f photos/s  x%.2f\n",
                rtt, n, pass.seconds, pass.sent, rate, base > 0 ? rate / base : 0.0);
            std::fflush(stdout);
            complete = complete && pass.sent == o.photos;
        }
    }
    return complete ? 0 : 1;
}

}  // namespace
}  // namespace pelicarta::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return pelicarta::bench::benchMain(pelicarta::bench::parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_latency: %s\n", e.what());
        return 2;
    }
}
