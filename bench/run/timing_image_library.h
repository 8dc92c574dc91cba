/*
 * Each override passes its call to `timed`, which holds a Prepare scope on the shared phase clock
 * while the call runs and adds the calling thread's CPU seconds to `cpuSeconds`, so wall time goes
 * to the clock and CPU time to the field. Calls that return nothing are wrapped in a lambda
 * returning 0, so `timed` always has a value to return. The inner library and the clock are held
 * by reference and must outlive this wrapper.
 */
#pragma once
// Forwards every call to the real library and counts its time as preparation.
// With `hideDeclaredSize` the preparation cannot plan a reduced decode and
// takes the full-size path of the library's plain calls.
#include <time.h>

#include <optional>
#include <string>

#include "bench/run/phase_clock.h"
#include "platform/image_library.h"

namespace pelicarta::bench {

// Forwards a call that not every version of the interface has.
template <typename Library>
bool forwardIsCmykJpeg(Library& library, const std::string& path) {
    // The requires-expression is checked at compile time: if `Library` has no isCmykJpeg taking a
    // path, that call is never compiled and every path reads as not CMYK.
    if constexpr (requires { library.isCmykJpeg(path); })
        return library.isCmykJpeg(path);
    else
        return false;
}

class TimingImageLibrary : public ImageLibrary {
    // CPU time used so far by the calling thread alone, so work on other threads does not count;
    // e.g. 2 s and 500000000 ns give 2.5.
    static double threadCpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }

    template <typename F>
    auto timed(F f) {
        PhaseScope scope(clock_, Phase::Prepare);
        // Cpu is declared after the phase scope, so its destructor runs first: the CPU sum is
        // taken once f() has returned (or thrown), just before the Prepare scope closes.
        struct Cpu {
            double& sum;
            double start = threadCpu();
            ~Cpu() { sum += threadCpu() - start; }
        } cpu{cpuSeconds};
        return f();
    }

public:
    TimingImageLibrary(ImageLibrary& inner, PhaseClock& clock, bool hideDeclaredSize)
        : inner_(inner), clock_(clock), hideDeclaredSize_(hideDeclaredSize) {}

    int getFileType(const std::string& path) override {
        return timed([&] { return inner_.getFileType(path); });
    }
    ImageHandle load(int format, const std::string& path, int flags) override {
        return timed([&] { return inner_.load(format, path, flags); });
    }
    int getWidth(ImageHandle b) override {
        return timed([&] { return inner_.getWidth(b); });
    }
    int getHeight(ImageHandle b) override {
        return timed([&] { return inner_.getHeight(b); });
    }
    int getBitsPerPixel(ImageHandle b) override {
        return timed([&] { return inner_.getBitsPerPixel(b); });
    }
    ImageHandle makeThumbnail(ImageHandle b, int size, bool convert) override {
        return timed([&] { return inner_.makeThumbnail(b, size, convert); });
    }
    ImageHandle rescale(ImageHandle b, int w, int h, int filter) override {
        return timed([&] { return inner_.rescale(b, w, h, filter); });
    }
    ImageHandle quantizeTo8Bits(ImageHandle b) override {
        return timed([&] { return inner_.quantizeTo8Bits(b); });
    }
    void clearOrientation(ImageHandle b) override {
        timed([&] {
            inner_.clearOrientation(b);
            return 0;
        });
    }
    bool save(int format, ImageHandle b, const std::string& path, int flags) override {
        return timed([&] { return inner_.save(format, b, path, flags); });
    }
    void unload(ImageHandle b) override {
        timed([&] {
            inner_.unload(b);
            return 0;
        });
    }
    std::optional<ImageSize> readDeclaredSize(int format, const std::string& path) override {
        // Returns before `timed`, so a hidden size asks nothing of the inner library and adds
        // nothing to the Prepare phase or to cpuSeconds.
        if (hideDeclaredSize_) return std::nullopt;
        return timed([&] { return inner_.readDeclaredSize(format, path); });
    }

    // Overrides the interface's check where it has one.
    bool isCmykJpeg(const std::string& path) {
        // Not marked override, so this compiles against either version of ImageLibrary; where the
        // check is absent, the false answer is still timed as preparation.
        return timed([&] { return forwardIsCmykJpeg(inner_, path); });
    }

    // Thread CPU seconds summed over every timed call.
    double cpuSeconds = 0;

private:
    ImageLibrary& inner_;
    PhaseClock& clock_;
    bool hideDeclaredSize_;
};

}  // namespace pelicarta::bench
