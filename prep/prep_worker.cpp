// pelicarta-prep: prepares photos for the program, one job at a time, read
// from standard input and answered on standard output in the frames of
// platform/prep_wire.h. It runs apart from the window so that a photo that
// crashes the decoder or eats its memory only costs this process: before it
// reads anything it closes every inherited descriptor, turns core dumps off
// and limits its address space; each job gets a CPU-time budget of its own.
// Its first frame says it has started; it ends when its input closes.
//
// Tests make a worker misbehave on purpose: PELICARTA_TEST_PREP_CRASH or
// PELICARTA_TEST_PREP_HANG, set to a text, make it crash or hang on any
// source whose path contains that text.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/freeimage/freeimage_library.h"
#include "platform/prep_wire.h"
#include "transfer/image/in_process_preparer.h"

namespace {

using namespace pelicarta;

void limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    ::setrlimit(resource, &value);
}

// The CPU limit counts the whole life of the process; each job gets its
// budget on top of what was spent so far.
void budgetCpu(int seconds) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const rlim_t spent = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    limit(RLIMIT_CPU, spent + static_cast<rlim_t>(seconds), RLIM_INFINITY);
}

bool sourceMatches(const char* variable, const std::string& source) {
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' && source.find(text) != std::string::npos;
}

void misbehaveIfAsked(const std::string& source) {
    if (sourceMatches("PELICARTA_TEST_PREP_CRASH", source)) ::raise(SIGSEGV);
    if (sourceMatches("PELICARTA_TEST_PREP_HANG", source))
        for (;;) ::pause();
}

bool writeAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(1, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::close_range(3, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    rlim_t memory = rlim_t{1} << 30;
    int cpuSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--memory-bytes") == 0)
            memory = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::atoi(argv[i + 1]);
    }
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_AS, memory, memory);
    // Batch work: when the cores are all busy the window's thread goes first.
    ::setpriority(PRIO_PROCESS, 0, 10);
    // Every photo allocates bitmaps of the same few sizes: keep them on the
    // heap for the next photo instead of mapping and faulting them in anew.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);

    FreeImageLibrary library(true);
    // Started: from here on an end of this process is the fault of a photo.
    if (!writeAll(encodeFrame(encodeReady()))) return 0;
    FrameReader reader;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        reader.feed(buffer, static_cast<std::size_t>(n));
        while (auto payload = reader.next()) {
            const auto job = decodeJob(*payload);
            if (!job) return 2;
            budgetCpu(cpuSeconds);
            misbehaveIfAsked(job->source);
            PrepResult result;
            try {
                result = InProcessPreparer::prepare(library, *job);
            } catch (const std::bad_alloc&) {
                result.error = "Arquivo grande demais para a mem\xF3ria do preparo";
            }
            if (!writeAll(encodeFrame(encodeResult(result)))) return 0;
        }
        if (reader.failed()) return 2;
    }
}
