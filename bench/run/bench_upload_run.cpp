// A whole upload run of 100 photos (50 of 4000 x 3000, 50 of 1600 x 1200)
// against pyftpdlib and an HTTP site on 127.0.0.1, held against a reference
// that does the same work with public tools (FreeImage's plain calls, one curl
// for all FTP stores in active mode over one connection, one curl GET per
// photo). Each round runs, in turn: the program, the reference, and the
// program again with full-size decoding (the reference's preparation), so the
// transfer side can be compared with the preparation held equal.
//
// With --ftps, each round runs the program twice instead, over plain FTP and
// over explicit FTPS (a self-signed certificate whose fingerprint the client
// trusts), against one pyftpdlib server with its TLS handler; --passive runs
// both in passive mode. The FTPS run's target: at most 15 % more time.
//
// Rerun:
//   cmake -S . -B build -G Ninja && cmake --build build --target bench_upload_run
//   build/bench/run/bench_upload_run [--rounds 3] [--cache DIR] [--no-faithful]
//   build/bench/run/bench_upload_run --ftps [--passive] [--rounds 3]
// The program prepares in the window's pool of pelicarta-prep workers, ahead
// of the upload (the build's worker, or the one BENCH_PREP_WORKER names);
// --in-process prepares in its own process, one photo after another, as the
// program did before its workers. The full-decode pass always prepares in
// its own process.
// The photos are generated once into DIR (default: the build's
// bench/run/photos) and reused.
#include <QCoreApplication>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/run/bench_world.h"
#include "bench/run/local_server.h"
#include "bench/run/photo_set.h"
#include "bench/run/program_run.h"
#include "bench/run/reference_run.h"
#include "bench/run/timed_application.h"
#include "bench/run/tls_certificate.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::bench {
namespace {

struct Options {
    int rounds = 3;
    std::string cache = BENCH_PHOTO_CACHE_DEFAULT;
    bool faithful = true;
    bool ftps = false;
    bool passive = false;
    bool inProcess = false;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cache" && i + 1 < argc)
            o.cache = argv[++i];
        else if (a == "--no-faithful")
            o.faithful = false;
        else if (a == "--ftps")
            o.ftps = true;
        else if (a == "--passive")
            o.passive = true;
        else if (a == "--in-process")
            o.inProcess = true;
        else
            throw std::runtime_error("usage: bench_upload_run [--rounds N] [--cache DIR] "
                                     "[--no-faithful] [--in-process] [--ftps [--passive]]");
    }
    return o;
}

double processCpu() {
    double sum = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        sum += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return sum;
}

long countLines(const std::string& path) {
    std::ifstream in(path);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

long filesIn(const std::filesystem::path& dir) {
    if (!std::filesystem::is_directory(dir)) return 0;
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
}

// The pass whose total is the median (the lower middle for an even count),
// so that its phases add up to its total.
PassResult medianOf(std::vector<PassResult> passes) {
    std::sort(passes.begin(), passes.end(),
              [](const PassResult& a, const PassResult& b) { return a.total < b.total; });
    return passes[(passes.size() - 1) / 2];
}

class Bench {
public:
    Bench(const Options& options, const PhotoSet& photos, test::TempDir& root)
        : options_(options), photos_(photos) {
        if (!options.inProcess) {
            const char* named = std::getenv("BENCH_PREP_WORKER");
            worker_ = named ? named : BENCH_PREP_WORKER_DEFAULT;
        }
        world_.user = "fotografo";
        world_.password = "s3nha";
        world_.ftpHome = root.file("ftp");
        world_.photoDir = root.file("work");
        std::filesystem::create_directories(world_.ftpHome + "/fotos");
        std::filesystem::create_directories(world_.photoDir);
        siteLog_ = root.file("site.log");
        root.write("site.json", R"({"/insere": {"status": 200, "body": "OK"}})");
        std::vector<std::string> ftpArgs{"--user", world_.user,    "--password", world_.password,
                                         "--home", world_.ftpHome, "--port",     "0"};
        if (options.ftps) {
            const std::string pem = makeSelfSignedCertificate(root.path());
            ftpArgs.insert(ftpArgs.end(), {"--tls", pem});
            tlsWorld_.ftp.security = FtpSecurity::ExplicitTls;
            tlsWorld_.ftp.trustedFingerprints["127.0.0.1"] = certificateFingerprint(pem);
        }
        if (options.passive) world_.ftp.dataMode = tlsWorld_.ftp.dataMode = FtpDataMode::Passive;
        ftpServer_.emplace("ftp_server.py", ftpArgs);
        site_.emplace("http_server.py", std::vector<std::string>{"--config", root.file("site.json"),
                                                                 "--log", siteLog_});
        world_.ftpPort = ftpServer_->port();
        world_.httpPort = site_->port();
        const FtpSettings tlsFtp = tlsWorld_.ftp;
        tlsWorld_ = world_;
        tlsWorld_.ftp.security = tlsFtp.security;
        tlsWorld_.ftp.trustedFingerprints = tlsFtp.trustedFingerprints;
    }

    void runAll() {
        if (options_.ftps) return runPlainAndTls();
        for (int round = 0; round < options_.rounds; ++round) {
            const int code = 100 + round * 3;
            program_.push_back(pass("program", code, [&](int g) {
                return runProgram(world_, photos_.paths, g, false, worker_);
            }));
            reference_.push_back(pass("reference", code + 1, [&](int g) {
                return runReference(world_, photos_.paths, g);
            }));
            if (options_.faithful)
                faithful_.push_back(pass("program, full decode", code + 2, [&](int g) {
                    return runProgram(world_, photos_.paths, g, true, {});
                }));
        }
        report();
    }

private:
    void runPlainAndTls() {
        std::vector<PassResult> plain, tls;
        for (int round = 0; round < options_.rounds; ++round) {
            const int code = 100 + round * 2;
            // Alternating which goes first evens out a drift of the machine.
            for (bool tlsTurn : {round % 2 == 1, round % 2 == 0}) {
                const BenchWorld& world = tlsTurn ? tlsWorld_ : world_;
                (tlsTurn ? tls : plain)
                    .push_back(pass(
                        tlsTurn ? "program, FTPS" : "program, plain FTP", code + (tlsTurn ? 1 : 0),
                        [&](int g) { return runProgram(world, photos_.paths, g, false, worker_); }));
            }
        }
        // Each round's FTPS pass against its own plain pass: the pair ran
        // side by side, so a drift of the machine weighs on both alike.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < plain.size(); ++i) ratios.push_back(tls[i].total / plain[i].total);
        std::sort(ratios.begin(), ratios.end());
        const PassResult p = medianOf(plain);
        const PassResult t = medianOf(tls);
        std::printf("\nmedian passes (by total) of %d rounds, %zu photos, %s mode, %s\n",
                    options_.rounds, photos_.paths.size(), options_.passive ? "passive" : "active",
                    worker_.empty() ? "prepared in this process" : "prepared by the workers");
        printSide("program, plain FTP", p);
        printSide("program, FTPS", t);
        std::printf(
            "FTPS/plain (time): %.3f (target <= 1.15); FTP phase: plain %.2f s, FTPS %.2f s\n",
            t.total / p.total, p.ftp, t.ftp);
        std::printf("FTPS/plain per round: median %.3f [%.3f..%.3f]\n", ratios[(ratios.size() - 1) / 2],
                    ratios.front(), ratios.back());
    }

    // One pass, checked on the server and the site, then its files removed.
    PassResult pass(const char* name, int gallery, const std::function<PassResult(int)>& work) {
        const long logBefore = countLines(siteLog_);
        const double cpuBefore = processCpu();
        PassResult r = work(gallery);
        r.cpu = processCpu() - cpuBefore;
        const std::filesystem::path fotos = world_.ftpHome + "/fotos";
        const std::string code = std::to_string(gallery);
        const long photosStored = filesIn(fotos / code);
        const long thumbsStored = filesIn(fotos / (code + "\\thumbs"));
        const long registrations = countLines(siteLog_) - logBefore;
        const long n = static_cast<long>(photos_.paths.size());
        std::printf("  %-22s %7.2f s  (prepare %6.2f  ftp %5.2f  http %5.2f  ui %5.3f)  cpu %6.2f "
                    "s, prepare cpu %6.2f s\n",
                    name, r.total, r.prepare, r.ftp, r.http, r.ui, r.cpu, r.prepareCpu);
        if (!r.ftpDetail.empty()) std::printf("      FTP: %s\n", r.ftpDetail.c_str());
        std::fflush(stdout);
        if (r.sent != n || photosStored != n || thumbsStored != n || registrations != n)
            throw std::runtime_error(std::string(name) + ": sent " + std::to_string(r.sent) +
                                     ", stored " + std::to_string(photosStored) + " photos and " +
                                     std::to_string(thumbsStored) + " thumbnails, " +
                                     std::to_string(registrations) + " registrations");
        std::filesystem::remove_all(fotos / code);
        std::filesystem::remove_all(fotos / (code + "\\thumbs"));
        for (const auto& f : std::filesystem::directory_iterator(world_.photoDir))
            std::filesystem::remove(f.path());
        return r;
    }

    void printSide(const char* name, const PassResult& m) const {
        const double n = static_cast<double>(photos_.paths.size());
        const double other = m.total - m.prepare - m.ftp - m.http - m.ui;
        std::printf("%-22s %7.2f s  %6.2f photos/s | prepare %6.2f  ftp %5.2f  http %5.2f  ui "
                    "%5.3f  other %5.3f"
                    " | cpu %6.2f s (prepare %6.2f)\n",
                    name, m.total, n / m.total, m.prepare, m.ftp, m.http, m.ui, other, m.cpu,
                    m.prepareCpu);
    }

    void report() const {
        const PassResult p = medianOf(program_);
        const PassResult r = medianOf(reference_);
        std::printf("\nmedian passes (by total) of %d rounds, %zu photos (%.1f MB of JPEG)\n",
                    options_.rounds, photos_.paths.size(), photos_.totalBytes / 1e6);
        printSide("program", p);
        printSide("reference", r);
        std::printf("program UI: %ld events handled on the window's thread per run\n",
                    p.uiCalls);
        std::printf("ratio program/reference (time): %.3f  (goal <= 1.10)\n", p.total / r.total);
        const double pTransfer = p.total - p.prepare;
        const double rTransfer = r.total - r.prepare;
        std::printf(
            "FTP phase: program %.2f s, curl %.2f s; HTTP phase: program %.2f s, curl %.2f s\n",
            p.ftp, r.ftp, p.http, r.http);
        std::printf("without preparation: program %.2f s, reference %.2f s, ratio %.3f\n",
                    pTransfer, rTransfer, pTransfer / rTransfer);
        if (!faithful_.empty()) {
            const PassResult f = medianOf(faithful_);
            printSide("program, full decode", f);
            std::printf("ratio program (full decode)/reference: %.3f; against the reference "
                        "without its GETs"
                        " (prepare + curl FTP only): %.3f\n",
                        f.total / r.total, f.total / (r.prepare + r.ftp));
        }
    }

    const Options& options_;
    const PhotoSet& photos_;
    std::string worker_;  // empty: prepared in this process
    BenchWorld world_;
    BenchWorld tlsWorld_;
    std::string siteLog_;
    std::optional<LocalServer> ftpServer_;
    std::optional<LocalServer> site_;
    std::vector<PassResult> program_, reference_, faithful_;
};

}  // namespace
}  // namespace pelicarta::bench

int main(int argc, char** argv) {
    using namespace pelicarta::bench;
    try {
        const Options options = parse(argc, argv);
        TimedApplication app(argc, argv);
        const PhotoSet photos = ensurePhotoSet(options.cache);
        pelicarta::test::TempDir root;
        Bench bench(options, photos, root);
        bench.runAll();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload_run: %s\n", e.what());
        return 1;
    }
}
