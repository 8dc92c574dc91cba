// The FTP client alone: the same 200 stores as the upload run's (a 500-pixel
// photo and a thumbnail per photo, into /fotos/<code>/ and
// /fotos/<code>\thumbs, each preceded by its CWD), back to back, by the
// program's client and by one curl process in active mode; then the same
// with a pause between files, as the run's preparation makes.
//
// Rerun:
//   cmake --build build --target bench_ftp_put && build/bench/run/bench_ftp_put [--rounds 5]
#include <FreeImage.h>
#include <QCoreApplication>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/run/local_server.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "tests/support/temp_dir.h"

// Passed to posix_spawnp so curl inherits this process's environment.
extern char** environ;

namespace {

using namespace pelicarta;
using Clock = std::chrono::steady_clock;

// Two stores per photo, so 200 stores per pass.
constexpr int kPhotos = 100;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A 500 x 375 photo (about 60 KB at quality 80) and a 141 x 106 thumbnail.
void writeFiles(const std::string& dir) {
    for (const auto& [name, w, h] :
         {std::tuple{"photo.jpg", 500, 375}, std::tuple{"thumb.jpg", 141, 106}}) {
        // Each file gets a position pattern XORed with the low 6 bits of a linear congruential
        // sequence, so the JPEG carries noise rather than flat colour; the seed restarts per file,
        // so every run writes the same pixels.
        FIBITMAP* b = FreeImage_Allocate(w, h, 24);
        unsigned seed = 1;
        for (int y = 0; y < h; ++y) {
            BYTE* line = FreeImage_GetScanLine(b, y);
            for (int x = 0; x < w * 3; ++x) {
                seed = seed * 1103515245 + 12345;
                line[x] = static_cast<BYTE>((x * 7 + y * 3) % 256 ^ ((seed >> 16) & 63));
            }
        }
        FreeImage_Save(FIF_JPEG, b, (dir + "/" + name).c_str(), 80);
        FreeImage_Unload(b);
    }
}

// Prepends "curl -sS" and builds a null-terminated argv pointing into args, which stays alive
// until waitpid returns. Throws if curl cannot be spawned, ends by a signal or exits non-zero.
void curl(std::vector<std::string> args) {
    args.insert(args.begin(), {"curl", "-sS"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("no curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

// pauseMs > 0: a pause before each photo, sleeping or (busy) computing, as
// the run's preparation does; not counted.
double program(int port, const std::string& dir, int code, int pauseMs, bool busy = false) {
    // One client connection per pass; connecting, the two makeDir calls and disconnecting are all
    // inside the timed span.
    QtFtpClient ftp;
    const auto start = Clock::now();
    double paused = 0;
    ftp.connect("127.0.0.1:" + std::to_string(port), "u", "p");
    const std::string base = "/fotos/" + std::to_string(code);
    ftp.makeDir(base + "/");
    // The thumbnail directory name holds a backslash; the curl reference reaches the same path by
    // writing it as %5C.
    ftp.makeDir(base + "\\thumbs");
    for (int i = 0; i < kPhotos; ++i) {
        if (pauseMs > 0) {
            const auto p = Clock::now();
            if (busy) {
                // volatile keeps the busy loop from being optimised away; it spins until pauseMs
                // has elapsed.
                volatile unsigned sink = 0;
                while (since(p) * 1e3 < pauseMs) sink = sink * 31 + 7;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            // The measured pause, including any oversleep, is what gets subtracted, so pauses
            // never count towards the result.
            paused += since(p);
        }
        // A CWD precedes every store, as in the upload run.
        ftp.changeDir(base + "/");
        ftp.put(dir + "/photo.jpg", "p" + std::to_string(i) + ".jpg");
        ftp.changeDir(base + "\\thumbs");
        ftp.put(dir + "/thumb.jpg", "th-p" + std::to_string(i) + ".jpg");
    }
    ftp.disconnect();
    return since(start) - paused;
}

double reference(int port, const std::string& dir, int code) {
    const std::string url =
        "ftp://127.0.0.1:" + std::to_string(port) + "/fotos/" + std::to_string(code);
    // -P with an address selects active mode, --disable-eprt makes curl use PORT instead of EPRT,
    // and --ftp-create-dirs creates the gallery directories that program makes with makeDir.
    std::vector<std::string> args{
        "-u", "u:p", "-P", "127.0.0.1", "--disable-eprt", "--ftp-create-dirs"};
    for (int i = 0; i < kPhotos; ++i) {
        args.insert(args.end(),
                    {"-T", dir + "/photo.jpg", url + "/p" + std::to_string(i) + ".jpg"});
        args.insert(args.end(), {"-T", dir + "/thumb.jpg",
                                 url + "%5Cthumbs/th-p" + std::to_string(i) + ".jpg"});
    }
    // The clock starts after the arguments are built and covers the spawn until curl exits.
    const auto start = Clock::now();
    curl(args);
    return since(start);
}

// Upper middle for an even count: four values give index 2. rounds is at least 1, so v is never
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int rounds = 5;
        // Only exactly "--rounds N" is recognised; a non-number reads as 0 and is raised to 1.
        if (argc == 3 && std::string(argv[1]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[2]));
        QCoreApplication app(argc, argv);
        test::TempDir root;
        std::filesystem::create_directories(root.file("ftp/fotos"));
        writeFiles(root.path());
        bench::LocalServer server("ftp_server.py", {"--user", "u", "--password", "p", "--home",
                                                    root.file("ftp"), "--port", "0"});
        std::vector<double> prog, ref, progPaused, progBusy;
        for (int r = 0; r < rounds; ++r) {
            // Codes 10 * r + 1 to 10 * r + 4 give each pass its own directories, so no pass
            // overwrites another's files: round 2 uses 21, 22, 23 and 24.
            prog.push_back(program(server.port(), root.path(), 10 * r + 1, 0));
            ref.push_back(reference(server.port(), root.path(), 10 * r + 2));
            progPaused.push_back(program(server.port(), root.path(), 10 * r + 3, 20));
            progBusy.push_back(program(server.port(), root.path(), 10 * r + 4, 20, true));
            std::printf("round %d: program %.3f s, curl %.3f s; program with 20 ms pauses "
                        "(excluded): sleeping %.3f s,"
                        " computing %.3f s\n",
                        r, prog.back(), ref.back(), progPaused.back(), progBusy.back());
        }
        std::printf("medians: program %.3f s, curl %.3f s, ratio %.2f; with pauses: sleeping %.3f "
                    "s, computing %.3f s\n",
                    median(prog), median(ref), median(prog) / median(ref), median(progPaused),
                    median(progBusy));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ftp_put: %s\n", e.what());
        return 1;
    }
}
