/*
 * Runs one pass of the program against the local servers and reports its timings. runProgram
 * queues the photos, builds Settings from the BenchWorld and wires an UploadRun to the Qt loop, a
 * curl HTTP client, one FTP link per session and a preparer, each wrapped so its work is charged
 * to the shared PhaseClock or FTP timings. It starts the transfer command, turns the loop until it
 * returns, then copies phase sums, per-operation FTP stats and event counts into a PassResult and
 * counts the rows that reached stDone.
 */
#include "bench/run/program_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bench/run/counting_run_view.h"
#include "bench/run/counting_ui.h"
#include "bench/run/phase_clock.h"
#include "bench/run/phased_loop.h"
#include "bench/run/run_to_end.h"
#include "bench/run/timed_application.h"
#include "bench/run/timing_ftp_client.h"
#include "bench/run/timing_http_client.h"
#include "bench/run/timing_image_library.h"
#include "platform/curl/curl_http_client.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_thread_runner.h"
#include "queue/photo_queue.h"
#include "tests/support/loop_doubles.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

namespace pelicarta::bench {
namespace {

class BenchHost : public QueueHost {
public:
    explicit BenchHost(std::int32_t gallery) : gallery_(gallery) {}
    std::optional<std::int32_t> selectedGallery() override { return gallery_; }
    bool running() override { return false; }
    // Compares bytes as they are, so names differing only in case order by their byte values.
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        return a.compare(b);
    }

private:
    std::int32_t gallery_;
};

class BenchPaths : public SystemPaths {
public:
    explicit BenchPaths(std::string dir) : dir_(std::move(dir)) {}
    std::string executablePath() override { return dir_ + "/pelicarta"; }
    // Ends with a slash so a file name can be appended directly.
    std::string temporaryDirectory() override { return dir_ + "/"; }
    std::string currentDirectory() override { return dir_; }

private:
    std::string dir_;
};

}  // namespace

PassResult runProgram(const BenchWorld& world, const std::vector<std::string>& photos, int gallery,
                      bool faithfulPreparation, const std::string& worker) {
    PhaseClock phases;
    CountingUi ui(phases);
    CountingRunView view;
    BenchHost host(gallery);
    PhotoQueue queue(ui, host);
    queue.table().open();
    for (const auto& path : photos) queue.AddFile(path, gallery);

    Settings settings;
    settings.Config = {world.user, world.password, "127.0.0.1:" + std::to_string(world.ftpPort),
                       "/fotos", "http://127.0.0.1:" + std::to_string(world.httpPort) + "/"};
    const TSitePaths sitePaths{"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};

    // The run gives the client the section's options at its start.
    if (world.ftp.security == FtpSecurity::ExplicitTls)
        settings.Conexao.Seguranca = ConnectionSecurity::ExplicitFtps;
    if (world.ftp.dataMode == FtpDataMode::Passive)
        settings.Conexao.Modo = DataConnectionMode::Passive;
    settings.Conexao.Confiaveis = world.ftp.trustedFingerprints;
    // The window's loop, its HTTP client on it, and one FTP connection per
    // session on a thread of its own.
    QtEventLoop loop;
    // Only the HTTP client's callbacks go through this wrapper, so its socket work on the window's
    // thread counts as Http rather than Ui.
    PhasedLoop httpLoop(loop, phases, Phase::Http);
    TimingHttpClient http(std::make_unique<CurlHttpClient>(CurlHttpSettings(), &httpLoop), phases);
    // Captured by value in every client factory, so all FTP clients of the pass add to one set of
    // timings, read after the run.
    const auto ftpTimings = std::make_shared<FtpTimings>();
    const FtpSettings ftpSettings = world.ftp;
    // The run calls this for each session; each link gets its own QtThreadRunner, and its factory
    // wraps a fresh QtFtpClient in a TimingFtpClient.
    const auto newLink = [&loop, ftpTimings, ftpSettings] {
        return std::make_unique<FtpLink>(
            loop, std::make_unique<QtThreadRunner>(), [ftpTimings, ftpSettings] {
                return std::make_unique<TimingFtpClient>(std::make_unique<QtFtpClient>(ftpSettings),
                                                         ftpTimings);
            });
    };
    FreeImageLibrary realImages;
    TimingImageLibrary images(realImages, phases, faithfulPreparation);
    BenchPaths paths(world.photoDir);
    ClockRandom random;
    PosixClock clock;
    // In this process, each photo at its turn (the way before the workers),
    // or in the pool of pelicarta-prep workers the window uses.
    InProcessPreparer inProcess(images);
    test::LoopPreparer atItsTurn(loop, inProcess, /*lazy=*/true);
    std::unique_ptr<WorkerPool> pool;
    // The worker pool is used only when the preparation is not faithful and a worker program is
    // named; otherwise each photo is prepared in this process at its turn on the loop.
    if (!faithfulPreparation && !worker.empty())
        pool = std::make_unique<WorkerPool>(WorkerPoolSettings{worker}, &loop);
    PhotoPreparer& preparer = pool ? static_cast<PhotoPreparer&>(*pool) : atItsTurn;
    UploadRun run(RunServices{ui, view, loop, newLink, http, preparer, paths, random, clock},
                  settings, sitePaths, queue);

    long windowEvents = 0;
    // Event timing is on only between here and the call with nulls, so setup above and tallying
    // below fall outside it.
    TimedApplication::timeOn(&phases, &windowEvents);
    const auto start = std::chrono::steady_clock::now();
    run.transferCommand();
    // end is the time point this returns, so total spans from just before transferCommand to it.
    const auto end = turnUntilReturned(run);
    TimedApplication::timeOn(nullptr, nullptr);

    for (const auto& box : ui.boxes) std::fprintf(stderr, "run: box \"%s\"\n", box.c_str());
    PassResult result;
    result.total = std::chrono::duration<double>(end - start).count();
    result.prepare = phases.seconds(Phase::Prepare);
    result.ftp = ftpTimings->seconds();
    result.http = http.inFlightSeconds;
    result.ui = phases.seconds(Phase::Ui);
    // Events handled by the loop plus the processEvents calls the run made through the Ui.
    result.uiCalls = windowEvents + ui.calls;
    result.prepareCpu = images.cpuSeconds;
    for (int op = 0; op < kFtpOpCount; ++op) {
        const FtpOpStats stats = ftpTimings->stats(static_cast<FtpOp>(op));
        if (stats.calls == 0) continue;
        char line[96];
        // Each kind with calls becomes "name N x M ms" with the mean per call, joined by commas: 3
        // calls over 0.030 s give "3 x 10.00 ms".
        std::snprintf(line, sizeof line, "%s%s %ld x %.2f ms", result.ftpDetail.empty() ? "" : ", ",
                      kFtpOpNames[op], stats.calls, stats.seconds * 1e3 / stats.calls);
        result.ftpDetail += line;
    }
    const QueueTable& table = queue.table();
    for (int i = 0; i < table.rowCount(); ++i) {
        const QueueRow& row = table.row(i);
        // A row with no state counts as 0; it and every other row not done are reported with file
        // and message instead of being counted.
        if (row.Estado.value_or(0) == stDone)
            ++result.sent;
        else
            std::fprintf(stderr, "run: %s: estado %d \"%s\"\n", row.Arquivo.c_str(),
                         row.Estado.value_or(0), row.Msg.c_str());
    }
    return result;
}

}  // namespace pelicarta::bench
