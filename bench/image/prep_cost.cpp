// Where a photo worker's time goes, on the benchmark's cached photos (the
// 4000 x 3000 and 1600 x 1200 JPEGs of bench/run), one core:
//   bench_prep_cost [photos per size, default 20]
// For each size, the median CPU time per photo of
//   - the decode alone: libjpeg-turbo straight into a block of rows, at the
//     reduction ResizeImage decodes at (1/2 for 4000 x 3000 under the default
//     limits, full size for 1600 x 1200) and with FreeImage's settings (fast
//     DCT, plain upsampling); no preparation of these JPEGs can cost less
//     with this decoder;
//   - ResizeImage as a worker runs it (one FreeImageLibrary for every photo):
//     the gate, the decode, the rescales and the two saves; and the same with
//     FreeImage's own JPEG loader instead of the library's decode.
// Then the CPU the 100-photo mixed corpus of bench/window_run costs at these
// figures, and the photos per second two cores could reach if nothing but the
// preparation ran on them.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bench/image/thread_cpu.h"
#include "bench/run/photo_set.h"
#include "platform/freeimage/freeimage_library.h"
#include "tests/support/temp_dir.h"
#include "transfer/image/resize_image.h"

namespace {

using namespace pelicarta;

using pelicarta::bench::cpuNowMillis;
using pelicarta::bench::median;

// The decoder alone, from memory, at 1/denominator; returns the CPU time.
double decodeOnly(const std::string& bytes, int denominator) {
    const double start = cpuNowMillis();
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denominator);
    info.out_color_space = JCS_EXT_BGR;  // FreeImage's order
    // FreeImage's settings (and the preparation's own decode's).
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> block(static_cast<std::size_t>(info.output_width) * 3 * 16);
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = block.data() + std::size_t(i) * info.output_width * 3;
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 16);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return cpuNowMillis() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int perSize = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The worker's heap settings (prep/prep_worker.cpp): bitmaps stay on the
    // heap for the next photo.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const std::vector<std::string> photos =
        bench::ensurePhotoSet(BENCH_PHOTO_CACHE_DEFAULT).paths;
    test::TempDir dir;
    FreeImageLibrary library;
    // The same preparation with FreeImage's own JPEG loader, for comparison.
    FreeImageLibrary withLoader(false, false);
    const TImageLimits limits;  // 500 x 500, 141 x 141

    struct SizeClass {
        const char* tag;
        int denominator;  // the reduction ResizeImage decodes at
        int inCorpus;     // photos of this size in the mixed corpus
        double decode = 0;
        double prepare = 0;
        double withLoader = 0;
    };
    SizeClass sizes[] = {{"4000x3000", 2, 40}, {"1600x1200", 1, 40}};
    std::printf("%-10s %8s %14s %16s %10s %22s\n", "size", "photos", "decode ms", "ResizeImage ms",
                "overhead", "with FreeImage's loader");
    for (SizeClass& size : sizes) {
        std::vector<double> decodes;
        std::vector<double> prepares;
        std::vector<double> loaderPrepares;
        for (const std::string& path : photos) {
            if (path.find(size.tag) == std::string::npos) continue;
            if (static_cast<int>(decodes.size()) == perSize) break;
            const std::string bytes = test::readFile(path);
            decodes.push_back(decodeOnly(bytes, size.denominator));
            const double start = cpuNowMillis();
            ResizeImage(library, limits, path, dir.file("p.jpg"), dir.file("t.jpg"));
            prepares.push_back(cpuNowMillis() - start);
            const double loaderStart = cpuNowMillis();
            ResizeImage(withLoader, limits, path, dir.file("lp.jpg"), dir.file("lt.jpg"));
            loaderPrepares.push_back(cpuNowMillis() - loaderStart);
        }
        if (decodes.empty()) throw std::runtime_error("no cached photo of " + std::string(size.tag));
        size.decode = median(decodes);
        size.prepare = median(prepares);
        size.withLoader = median(loaderPrepares);
        std::printf("%-10s %8zu %14.2f %16.2f %9.2fx %22.2f\n", size.tag, decodes.size(),
                    size.decode, size.prepare, size.prepare / size.decode, size.withLoader);
    }
    // The 20 small photos of the corpus (800 x 600 JPEGs and 640 x 480 GIFs)
    // are left out: a few milliseconds each.
    double decodeCpu = 0;
    double prepareCpu = 0;
    double loaderCpu = 0;
    int counted = 0;
    for (const SizeClass& size : sizes) {
        decodeCpu += size.inCorpus * size.decode;
        prepareCpu += size.inCorpus * size.prepare;
        loaderCpu += size.inCorpus * size.withLoader;
        counted += size.inCorpus;
    }
    std::printf(
        "mixed corpus, its %d large photos: %.2f s of CPU preparing (decode alone %.2f s, with "
        "FreeImage's loader %.2f s);\n"
        "with nothing else on two cores: at most %.1f photos/s (decode alone %.1f photos/s)\n",
        counted, prepareCpu / 1e3, decodeCpu / 1e3, loaderCpu / 1e3, 100.0 * 2e3 / prepareCpu,
        100.0 * 2e3 / decodeCpu);
    return 0;
}
