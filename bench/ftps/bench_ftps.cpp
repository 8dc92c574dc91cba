// The FTP client's share of a 100-photo run, over explicit FTPS and over
// plain FTP: for each photo, CWD and a store of a 500-pixel photo (about
// 60 KB) and CWD and a store of its thumbnail (200 stores, each on a new data
// connection), as the upload run sends them. Both against one pyftpdlib
// server with its TLS handler on loopback (a plain client simply does not ask
// for TLS), in active and in passive mode, rounds alternating. The target:
// FTPS at most 15 % slower than plain FTP. The run's image preparation is not
// included: it costs the same in both and would hide the difference.
//
// The machine is shared and its load moves during a measure, so each round
// runs one plain and one FTPS pass side by side (which goes first alternates)
// and the cost is judged on the per-round ratios: their median, with the
// lowest and highest as the spread. The load average is printed before and
// after. The last lines ("summary ...") are for bench/ftps/compare.sh.
//
// Rerun:
//   cmake --build build --target bench_ftps && build/bench/ftps/bench_ftps [--rounds 7]
#include <FreeImage.h>
#include <QCoreApplication>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/run/local_server.h"
#include "bench/run/tls_certificate.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pelicarta;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 100;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A 500 x 375 photo (about 60 KB at quality 80) and a 141 x 106 thumbnail.
void writeFiles(const std::string& dir) {
    for (const auto& [name, w, h] :
         {std::tuple{"photo.jpg", 500, 375}, std::tuple{"thumb.jpg", 141, 106}}) {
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

// The seconds the 200 stores take, connection and login included.
double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Pass {
    double seconds = 0;
    double clientCpu = 0;  // this process only; the server's is not counted
};

Pass run(const FtpSettings& settings, int port, const std::string& dir, int code) {
    const double cpuBefore = processCpu();
    QtFtpClient ftp(settings);
    const auto start = Clock::now();
    ftp.connect("127.0.0.1:" + std::to_string(port), "u", "p");
    const std::string base = "/fotos/" + std::to_string(code);
    ftp.makeDir(base + "/");
    ftp.makeDir(base + "\\thumbs");
    for (int i = 0; i < kPhotos; ++i) {
        ftp.changeDir(base + "/");
        ftp.put(dir + "/photo.jpg", "p" + std::to_string(i) + ".jpg");
        ftp.changeDir(base + "\\thumbs");
        ftp.put(dir + "/thumb.jpg", "th-p" + std::to_string(i) + ".jpg");
    }
    ftp.disconnect();
    return Pass{since(start), processCpu() - cpuBefore};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void printLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int rounds = 7;
        if (argc == 3 && std::string(argv[1]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[2]));
        QCoreApplication app(argc, argv);
        test::TempDir root;
        std::filesystem::create_directories(root.file("ftp/fotos"));
        writeFiles(root.path());
        const std::string pem = bench::makeSelfSignedCertificate(root.path());
        bench::LocalServer server("ftp_server.py", {"--user", "u", "--password", "p", "--home",
                                                    root.file("ftp"), "--port", "0", "--tls", pem});
        const std::map<std::string, std::string> trusted{
            {"127.0.0.1", bench::certificateFingerprint(pem)}};

        printLoad("before");
        bool allWithin = true;
        std::vector<std::string> summaries;
        int code = 1;
        for (FtpDataMode mode : {FtpDataMode::Active, FtpDataMode::Passive}) {
            const char* modeName = mode == FtpDataMode::Active ? "active" : "passive";
            FtpSettings plain;
            plain.dataMode = mode;
            FtpSettings tls = plain;
            tls.security = FtpSecurity::ExplicitTls;
            tls.trustedFingerprints = trusted;
            std::vector<double> plainTimes, tlsTimes, plainCpu, tlsCpu, ratios;
            run(tls, server.port(), root.path(), code++);  // warm-up: the TLS library's first load
            for (int r = 0; r < rounds; ++r) {
                // Alternating which goes first evens out a drift of the machine.
                for (bool tlsTurn : {r % 2 == 1, r % 2 == 0}) {
                    const Pass p = run(tlsTurn ? tls : plain, server.port(), root.path(), code++);
                    (tlsTurn ? tlsTimes : plainTimes).push_back(p.seconds);
                    (tlsTurn ? tlsCpu : plainCpu).push_back(p.clientCpu);
                }
                ratios.push_back(tlsTimes.back() / plainTimes.back());
                std::printf("%s round %d: plain %.3f s, FTPS %.3f s, FTPS/plain %.3f\n", modeName,
                            r, plainTimes.back(), tlsTimes.back(), ratios.back());
            }
            const double ratio = median(ratios);
            allWithin = allWithin && ratio <= 1.15;
            std::printf("%s medians of %d rounds: plain %.3f s [%.3f..%.3f] (client cpu %.3f s),"
                        " FTPS %.3f s [%.3f..%.3f] (client cpu %.3f s)\n",
                        modeName, rounds, median(plainTimes), lowest(plainTimes),
                        highest(plainTimes), median(plainCpu), median(tlsTimes), lowest(tlsTimes),
                        highest(tlsTimes), median(tlsCpu));
            std::printf("%s FTPS costs %+.1f %% [%+.1f..%+.1f] (median of the rounds' ratios; "
                        "target at most +15 %%),"
                        " %.2f ms more per store\n",
                        modeName, (ratio - 1) * 100, (lowest(ratios) - 1) * 100,
                        (highest(ratios) - 1) * 100,
                        (median(tlsTimes) - median(plainTimes)) * 1000 / (2 * kPhotos));
            char line[200];
            std::snprintf(line, sizeof line,
                          "summary %s plain=%.4f ftps=%.4f ratio=%.4f tls_cpu=%.4f", modeName,
                          median(plainTimes), median(tlsTimes), ratio, median(tlsCpu));
            summaries.push_back(line);
        }
        printLoad("after");
        std::printf("%s\n", allWithin ? "within the target" : "OVER the target");
        for (const std::string& line : summaries) std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ftps: %s\n", e.what());
        return 1;
    }
}
