// Times the preview of 4000 x 3000 JPEGs (photo-like, about 3 MB each) in the
// real PreviewPanel, offscreen: each photo is queued, becomes the current row,
// and its picture is loaded (decoded at reduced scale on a pool thread, drawn
// in the 105 x 105 box). Prints, per photo, the window thread's CPU time (its
// event loop is held only that long), and the decode's own wall and CPU time;
// the drawn size and the size text; then, for comparison, a plain decode of
// the same files at full size. Goal: at most 5 ms of the window's thread per
// photo. Exit code 1 when the goal is missed.
//
//     cmake --build build --target bench_preview && build/bench/preview/bench_preview
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QWidget>

#include "app/window/preview_panel.h"
#include "bench/run/photo_set.h"
#include "queue/photo_queue.h"

namespace {

using namespace pelicarta;

class QuietUi : public Ui {
public:
    MsgResult messageBox(const MessageBoxRequest&) override { return MsgResult::Yes; }
    void setBusyCursor(bool) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
};

class Host : public QueueHost {
public:
    std::optional<std::int32_t> selectedGallery() override { return 1; }
    bool running() override { return false; }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        return ::strcasecmp(a.c_str(), b.c_str());
    }
};

double cpuMs(clockid_t which) {
    timespec ts{};
    ::clock_gettime(which, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

struct Sample {
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Sample measure(F f) {
    const double cpu = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    f();
    return {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        threadCpuMs() - cpu};
}

void report(const char* what, std::vector<Sample> samples) {
    auto median = [&](auto key) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(key(s));
        std::sort(v.begin(), v.end());
        return std::make_pair(v[v.size() / 2], v.back());
    };
    const auto wall = median([](const Sample& s) { return s.wall; });
    const auto cpu = median([](const Sample& s) { return s.cpu; });
    std::printf("%-34s median %6.2f ms wall %6.2f ms CPU; longest %6.2f ms wall %6.2f ms CPU\n",
                what, wall.first, cpu.first, wall.second, cpu.second);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> large;
    for (const std::string& path : bench::ensurePhotoSet(BENCH_PHOTO_CACHE_DEFAULT).paths)
        if (path.find("4000x3000") != std::string::npos) large.push_back(path);
    if (large.empty()) {
        std::printf("no 4000 x 3000 photo in the set\n");
        return 1;
    }

    QuietUi ui;
    Host host;
    PhotoQueue queue(ui, host);
    QWidget pnlLeft;
    pnlLeft.resize(121, 300);
    QLabel bar;
    PreviewPanel preview(queue.table(), &pnlLeft, &bar);
    queue.table().open();
    pnlLeft.show();
    QCoreApplication::processEvents();

    std::vector<Sample> loads;    // the window thread's CPU
    std::vector<Sample> decodes;  // the decode on the pool, until shown
    for (const std::string& path : large) {
        queue.AddFile(path, 1);
        // The change signal only notes the load. The window's thread starts
        // the decode and later shows the picture; the decode runs on a pool
        // thread, whose CPU time is the process's less this thread's.
        const double thread0 = threadCpuMs();
        const double process0 = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        preview.flush();
        preview.waitForPicture();
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double onThread = threadCpuMs() - thread0;
        loads.push_back({onThread, onThread});
        decodes.push_back({wall, processCpuMs() - process0 - onThread});
        QCoreApplication::processEvents();
    }
    const QSize drawn = preview.imgThumb()->pixmap().size();
    const QString info = preview.lblInfo()->text().replace(QLatin1Char('\n'), QLatin1String(" / "));
    std::printf("%zu photos of 4000 x 3000; drawn %d x %d; size text \"%s\"\n", large.size(),
                drawn.width(), drawn.height(), info.toUtf8().constData());
    report("window thread, per photo", loads);
    report("decode on the side (reduced scale)", decodes);

    std::vector<Sample> full;
    for (const std::string& path : large)
        full.push_back(measure([&] { QImageReader(QString::fromStdString(path)).read(); }));
    report("full-size decode, for comparison", full);

    double longest = 0;
    for (const Sample& s : loads) longest = std::max(longest, s.cpu);
    const bool met = longest <= 5.0 && drawn == QSize(105, 78);
    std::printf("%s\n", met ? "goal met (window thread at most 5 ms per photo, drawn 105 x 78)"
                            : "GOAL MISSED");
    return met ? 0 : 1;
}
