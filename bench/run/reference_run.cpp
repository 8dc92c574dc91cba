/*
 * Does the same work as a pass of the program with plain FreeImage calls and the curl command,
 * timing each stage with a steady clock. runReference prepares every photo in turn, then runs one
 * curl process for all uploads, then one curl per photo for its registration; the three stages run
 * one after another, so their times do not overlap. Every photo counts as sent, since any failure
 * throws instead.
 */
#include "bench/run/reference_run.h"

#include <FreeImage.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

extern char** environ;

namespace pelicarta::bench {
namespace {

using Clock = std::chrono::steady_clock;

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int longerSideFor(unsigned w, unsigned h, double limit) {
    // The scale fits the image in a square of limit, so the longer side becomes limit: 4000 x 3000
    // with 500 gives min(0.125, 0.1667) = 0.125, and 4000 x 0.125 = 500.
    const long double r = std::min(limit / w, limit / h);
    return static_cast<int>(std::nearbyintl(std::max(w, h) * r));
}

void prepare(const std::string& source, const std::string& photo, const std::string& thumb) {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(source.c_str(), 0);
    // The JPEG size hint: the decoder reduces by 2, 4 or 8 while keeping the
    // longer side at least the photo's.
    FIBITMAP* bitmap = FreeImage_Load(format, source.c_str(), format == FIF_JPEG ? (500 << 16) : 0);
    if (bitmap == nullptr) throw std::runtime_error("reference: cannot load " + source);
    const unsigned w = FreeImage_GetWidth(bitmap);
    const unsigned h = FreeImage_GetHeight(bitmap);
    // Both results come from the one loaded bitmap, so the source is decoded once; only the
    // thumbnail is made with conversion.
    FIBITMAP* p = FreeImage_MakeThumbnail(bitmap, longerSideFor(w, h, 500), FALSE);
    FIBITMAP* t = FreeImage_MakeThumbnail(bitmap, longerSideFor(w, h, 141), TRUE);
    // The && skips the thumbnail save when the photo save fails; all three bitmaps are freed
    // before any throw.
    const bool saved = FreeImage_Save(format, p, photo.c_str(), 80) &&
                       FreeImage_Save(format, t, thumb.c_str(), 85);
    FreeImage_Unload(bitmap);
    FreeImage_Unload(p);
    FreeImage_Unload(t);
    if (!saved) throw std::runtime_error("reference: cannot save " + photo);
}

// Runs curl (no shell: the arguments go as they are) and waits for it.
void curl(std::vector<std::string> args) {
    args.insert(args.begin(), {"curl", "-sS"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start curl");
    int status = 0;
    waitpid(pid, &status, 0);
    // Any end other than a normal exit with status zero throws.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed (" + std::to_string(WEXITSTATUS(status)) + ")");
}

std::string stemOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name; with
    // no dot the stem is the whole name.
    const std::string name = path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

PassResult runReference(const BenchWorld& world, const std::vector<std::string>& photos,
                        int gallery) {
    PassResult result;
    const auto start = Clock::now();
    const std::string code = std::to_string(gallery);
    std::vector<std::string> names;

    auto phase = Clock::now();
    const double cpuStart = threadCpu();
    for (const auto& source : photos) {
        // foto000-4000x3000.jpg becomes foto000-4000x3000-ref.jpg, with thumbnail
        // th-foto000-4000x3000-ref.jpg.
        const std::string name = stemOf(source) + "-ref.jpg";
        prepare(source, world.photoDir + "/" + name, world.photoDir + "/th-" + name);
        names.push_back(name);
    }
    result.prepare = since(phase);
    result.prepareCpu = threadCpu() - cpuStart;

    // One process, one control connection: curl reuses it for every -T/URL
    // pair. The backslash of the thumbnail folder is %5C in the URL.
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(world.ftpPort) + "/fotos/" + code;
    std::vector<std::string> upload{"-u",
                                    world.user + ":" + world.password,
                                    "-P",
                                    "127.0.0.1",
                                    "--disable-eprt",
                                    "--ftp-create-dirs"};
    for (const auto& name : names) {
        // Each file is a -T/URL pair; the thumbnail URL appends %5Cthumbs to the gallery folder's
        // name, so it lands in a sibling folder whose name holds a backslash.
        upload.insert(upload.end(), {"-T", world.photoDir + "/" + name, ftp + "/" + name});
        upload.insert(upload.end(),
                      {"-T", world.photoDir + "/th-" + name, ftp + "%5Cthumbs/th-" + name});
    }
    phase = Clock::now();
    curl(upload);
    result.ftp = since(phase);

    const std::string site =
        "http://127.0.0.1:" + std::to_string(world.httpPort) + "/insere?galeria=" + code + "&foto=";
    phase = Clock::now();
    // -f turns an HTTP error status into a non-zero exit, so a refused registration throws.
    for (const auto& name : names) curl({"-f", "-o", "/dev/null", site + name});
    result.http = since(phase);

    result.total = since(start);
    result.sent = static_cast<int>(names.size());
    return result;
}

}  // namespace pelicarta::bench
