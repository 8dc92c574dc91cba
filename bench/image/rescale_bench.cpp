// The bilinear reductions of ResizeImage's fast path alone, on noisy 24-bit
// bitmaps, one core: FreeImage_Rescale against FreeImageLibrary::rescale
// (its own row-by-row reduction), in turn on the same input every round.
//   bench_rescale [rounds, default 15]
// Prints the median CPU time of each (this thread's) and checks on the way
// that both give the same bytes.
#include <FreeImage.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/image/thread_cpu.h"
#include "platform/freeimage/freeimage_library.h"

namespace {

using pelicarta::bench::cpuNowMillis;
using pelicarta::bench::median;

// Seeds the generator from the size (2000 x 1500 gives 2000 * 7919 + 1500 = 15839500), so each
// size gets the same input every run. Each byte takes the low 8 bits of the draw shifted right by
// 11. Only the GetLine bytes of a row are written, not its padding.
FIBITMAP* noisy(int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    std::mt19937 random(width * 7919u + height);
    for (int y = 0; y < height; y++) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (unsigned k = 0; k < FreeImage_GetLine(bitmap); k++) row[k] = BYTE(random() >> 11);
    }
    return bitmap;
}

// Checks the pitch and height first, then compares the whole buffer byte for byte, padding
// included. Equal pitch stands in for equal width.
bool same(FIBITMAP* a, FIBITMAP* b) {
    if (FreeImage_GetPitch(a) != FreeImage_GetPitch(b) ||
        FreeImage_GetHeight(a) != FreeImage_GetHeight(b))
        return false;
    return std::memcmp(FreeImage_GetBits(a), FreeImage_GetBits(b),
                       std::size_t(FreeImage_GetPitch(a)) * FreeImage_GetHeight(a)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing or non-numeric count gives 0 from atoi, which is raised to 1 so median never sees
    // an empty series.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    struct Case {
        int srcWidth, srcHeight, width, height;
    };
    const Case cases[] = {{2000, 1500, 500, 375},
                          {500, 375, 141, 106},
                          {1600, 1200, 500, 375},
                          {1600, 1200, 141, 106},
                          {4000, 3000, 500, 375}};
    pelicarta::FreeImageLibrary library;
    std::printf("%-22s %14s %14s %8s\n", "reduction", "FreeImage ms", "row-wise ms", "ratio");
    double totalOld = 0, totalNew = 0;
    for (const Case& c : cases) {
        FIBITMAP* source = noisy(c.srcWidth, c.srcHeight);
        std::vector<double> old, fresh;
        // Both reductions start from the same untouched source, and FreeImage's always runs first
        // in the round.
        for (int r = 0; r < rounds; r++) {
            double start = cpuNowMillis();
            FIBITMAP* a = FreeImage_Rescale(source, c.width, c.height, FILTER_BILINEAR);
            old.push_back(cpuNowMillis() - start);
            start = cpuNowMillis();
            // The bitmap pointer is cast to an ImageHandle on the way in. The result is cast back,
            // so same() and FreeImage_Unload can take it.
            FIBITMAP* b = reinterpret_cast<FIBITMAP*>(
                library.rescale(reinterpret_cast<pelicarta::ImageHandle>(source), c.width, c.height,
                                pelicarta::ImageLibrary::kFilterBilinear));
            fresh.push_back(cpuNowMillis() - start);
            if (!same(a, b)) {
                std::fprintf(stderr, "different bytes for %dx%d -> %dx%d\n", c.srcWidth,
                             c.srcHeight, c.width, c.height);
                return 1;
            }
            FreeImage_Unload(a);
            FreeImage_Unload(b);
        }
        FreeImage_Unload(source);
        char name[64];
        std::snprintf(name, sizeof name, "%dx%d -> %dx%d", c.srcWidth, c.srcHeight, c.width,
                      c.height);
        const double o = median(old), n = median(fresh);
        // Only the cases with a source narrower than 4000 count toward the totals. That leaves the
        // four reductions from 2000x1500, 500x375 and 1600x1200.
        totalOld += c.srcWidth < 4000 ? o : 0;
        totalNew += c.srcWidth < 4000 ? n : 0;
        // A ratio below 1 means the row-wise reduction was faster. For example, 8 ms against 10 ms
        // prints 0.800.
        std::printf("%-22s %14.2f %14.2f %8.3f\n", name, o, n, n / o);
    }
    std::printf("the four reductions of the 2000x1500 and 1600x1200 photos: %.2f ms -> %.2f ms\n",
                totalOld, totalNew);
    return 0;
}
