// Per-photo preparation time (photo + thumbnail, default limits, one core).
//   bench_image_resize [rounds]
// For each size class, the contenders run in turn within each round (so
// that drift of the machine hits them alike); the median per photo is shown,
// as wall time and as the CPU time of the work (this thread, or the child
// processes for vipsthumbnail), which a loaded machine disturbs far less.
// Then the longest single preparation within a run of 20 photos: the
// longest time the window goes without processing events.
#include <FreeImage.h>

#include <algorithm>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/image/thread_cpu.h"
#include "platform/freeimage/freeimage_library.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "transfer/image/resize_image.h"

extern char** environ;

namespace {

using namespace pelicarta;
using Clock = std::chrono::steady_clock;

// The calls a faithful preparation of a large JPEG makes, without the
// program around them: the yardstick ResizeImage is held against.
void bareLibrary(const std::string& source, const std::string& photo, const std::string& thumb) {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(source.c_str(), 0);
    FIBITMAP* bitmap = FreeImage_Load(format, source.c_str(), 0);
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const long double photoRatio = std::min(500.0L / width, 500.0L / height);
    const long double thumbRatio = std::min(141.0L / width, 141.0L / height);
    const unsigned longSide = height < width ? width : height;
    FIBITMAP* photoBitmap = FreeImage_MakeThumbnail(
        bitmap, static_cast<int>(std::nearbyintl(longSide * photoRatio)), FALSE);
    FIBITMAP* thumbBitmap = FreeImage_MakeThumbnail(
        bitmap, static_cast<int>(std::nearbyintl(longSide * thumbRatio)), TRUE);
    FreeImage_Save(format, photoBitmap, photo.c_str(), 80);
    FreeImage_Save(format, thumbBitmap, thumb.c_str(), 85);
    FreeImage_Unload(bitmap);
    FreeImage_Unload(photoBitmap);
    FreeImage_Unload(thumbBitmap);
}

double childCpuMillis() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void runTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
}

// libvips at its best: the photo from the source (shrink-on-load), the
// thumbnail from the photo; one thread, as the program has.
void vipsThumbnail(const std::string& source, const std::string& photo, const std::string& thumb) {
    runTool({"vipsthumbnail", source, "-s", "500x500", "-o", photo + "[Q=80]"});
    runTool({"vipsthumbnail", photo, "-s", "141x141", "-o", thumb + "[Q=85]"});
}

struct Contender {
    const char* name;
    std::function<void(const std::string&, const std::string&, const std::string&)> run;
    std::vector<double> millis;
    std::vector<double> cpuMillis;
    bool child = false;
};

using pelicarta::bench::cpuNowMillis;
using pelicarta::bench::median;

// 20 photos of 4000 x 3000 in a row, as an upload run prepares them: the
// longest single preparation is the longest the window stays frozen.
void freezeRun(const test::TempDir& dir, FreeImageLibrary& library, const TImageLimits& limits) {
    const std::string source = dir.file("freeze.jpg");
    test::writeJpeg(source, 4000, 3000, 90);
    std::printf("\nlongest single preparation in a run of 20 photos of 4000x3000:\n");
    for (const bool fast : {false, true}) {
        double longestWall = 0;
        double longestCpu = 0;
        for (int photo = 0; photo < 20; ++photo) {
            const auto start = Clock::now();
            const double cpuStart = cpuNowMillis();
            if (fast)
                ResizeImage(library, limits, source, dir.file("p.jpg"), dir.file("t.jpg"));
            else
                resizeImageFaithful(library, limits, source, dir.file("p.jpg"), dir.file("t.jpg"));
            longestCpu = std::max(longestCpu, cpuNowMillis() - cpuStart);
            longestWall =
                std::max(longestWall,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("  %-22s wall %8.2f ms   cpu %8.2f ms\n",
                    fast ? "after (fast)" : "before (faithful)", longestWall, longestCpu);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    setenv("VIPS_CONCURRENCY", "1", 1);  // one core for every contender
    test::TempDir dir;
    FreeImageLibrary library;
    const TImageLimits limits;  // 500, 500, 141, 141
    struct SizeClass {
        int width;
        int height;
    };
    std::printf("%-10s %-22s %10s %10s %10s %10s\n", "size", "contender", "wall ms", "vs bare",
                "cpu ms", "vs bare");
    for (const SizeClass size :
         {SizeClass{4000, 3000}, SizeClass{1600, 1200}, SizeClass{800, 600}}) {
        const std::string source = dir.file("source.jpg");
        test::writeJpeg(source, size.width, size.height, 90);
        std::vector<Contender> contenders{
            {"bare FreeImage calls", bareLibrary, {}, {}},
            {"faithful (reference)",
             [&](const std::string& s, const std::string& p, const std::string& t) {
                 resizeImageFaithful(library, limits, s, p, t);
             },
             {},
             {}},
            {"ResizeImage (fast)",
             [&](const std::string& s, const std::string& p, const std::string& t) {
                 ResizeImage(library, limits, s, p, t);
             },
             {},
             {}},
            {"vipsthumbnail", vipsThumbnail, {}, {}, true}};
        for (auto& c : contenders)
            c.run(source, dir.file("p.jpg"), dir.file("t.jpg"));  // warm the cache
        for (int round = 0; round < rounds; ++round) {
            for (auto& c : contenders) {
                const auto start = Clock::now();
                const double cpuStart = c.child ? childCpuMillis() : cpuNowMillis();
                c.run(source, dir.file("p.jpg"), dir.file("t.jpg"));
                c.cpuMillis.push_back((c.child ? childCpuMillis() : cpuNowMillis()) - cpuStart);
                c.millis.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
        const double bare = median(contenders[0].millis);
        const double bareCpu = median(contenders[0].cpuMillis);
        for (const auto& c : contenders) {
            const double m = median(c.millis);
            const double cpu = median(c.cpuMillis);
            std::printf("%4dx%-5d %-22s %10.2f %9.3fx %10.2f %9.3fx\n", size.width, size.height,
                        c.name, m, m / bare, cpu, cpu / bareCpu);
        }
    }
    freezeRun(dir, library, limits);
    return 0;
}
