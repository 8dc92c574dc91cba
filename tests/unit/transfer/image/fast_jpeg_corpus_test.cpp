// The fast way for large JPEGs against the reference, on the real library,
// over a generated corpus: the same photo and thumbnail sizes for every file
// and limit set, and photos that look the same (PSNR of at least 35 dB).
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>

#include "platform/freeimage/freeimage_library.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/image/image_limits.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {
namespace {

using test::inspect;

// Wraps the real library and only counts, before handing each load on unchanged, so both ways
// decode exactly as in production while the test learns how often the size-hinted decode ran.
class LoadWatchingLibrary : public FreeImageLibrary {
public:
    int reducedLoads = 0;
    ImageHandle load(int format, const std::string& path, int flags) override {
        // The upper 16 bits of the flags carry the size hint, as the expected load call with 2000
        // << 16 in the recording test shows; a plain load leaves them zero and is not counted.
        if ((flags >> 16) != 0) ++reducedLoads;
        return FreeImageLibrary::load(format, path, flags);
    }
};

using test::limitsOf;

// Chooses how writeCorpusFile makes the source: the other decoder paths a real upload can take
// besides a plain baseline colour JPEG.
enum class Kind { Plain, Progressive, Grey, Turned, Detailed };

struct CorpusFile {
    int width;
    int height;
    // Defaults to Plain, so corpus entries that give only a size are baseline colour JPEGs.
    Kind kind = Kind::Plain;
};

// Fine detail down to single pixels, as foliage, fabric or sensor noise give:
// what a reduced decode would alias if it reduced too far.
void writeDetailedJpeg(const std::string& path, int width, int height) {
    // A 24-bit bitmap, matching the three bytes per pixel the loop below steps over.
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    // A fixed seed makes every run write the same pixels, so the measured PSNRs repeat from run to
    // run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) {
            // One step of a linear congruential generator, with unsigned arithmetic wrapping
            // modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0..31; less 16, the noise runs from -16 to 15 on every
            // channel.
            const int noise = static_cast<int>(seed >> 27) - 16;
            const double fx = static_cast<double>(x) / width;
            const double fy = static_cast<double>(y) / height;
            // Bands three pixels wide along the diagonals flip between +30 and -30, detail a
            // reduced decode would blur or alias.
            const int stripes = ((x + y) / 3) % 2 == 0 ? 30 : -30;
            // The squared radius grows across the image, so the rings get ever narrower towards
            // the far corner, putting the finest detail there.
            const int rings = static_cast<int>(40 * std::sin((fx * fx + fy * fy) * 900.0));
            // Clamping keeps gradient plus noise plus pattern in 0..255 instead of wrapping round
            // when cast to a byte.
            auto clamp = [](int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); };
            line[FI_RGBA_RED] = clamp(static_cast<int>(60 + 120 * fx) + noise + stripes);
            line[FI_RGBA_GREEN] = clamp(static_cast<int>(200 - 120 * fy) + noise + rings);
            // The left half of the blue channel carries the stripes and the right half the rings,
            // so each kind of detail has a region of its own.
            line[FI_RGBA_BLUE] = clamp(128 + noise + (fx < 0.5 ? stripes : rings));
            line += 3;
        }
    }
    // Saved at quality 92 so the JPEG keeps most of the fine detail instead of smoothing it away
    // before the test measures it.
    FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), 92);
    FreeImage_Unload(bitmap);
}

// Always writes to the given name in the temporary directory, so the caller can reuse one source
// path for every corpus entry.
void writeCorpusFile(const test::TempDir& dir, const std::string& name, const CorpusFile& file) {
    const std::string path = dir.file(name);
    switch (file.kind) {
    case Kind::Plain:
        test::writeJpeg(path, file.width, file.height, 90);
        break;
    case Kind::Progressive:
        test::writeJpeg(path, file.width, file.height, 90 | JPEG_PROGRESSIVE);
        break;
    case Kind::Grey: {
        test::writeJpeg(path, file.width, file.height, 90);
        // The greyscale file is made by decoding the colour JPEG just written and saving the
        // converted bitmap over the same path; both bitmaps are unloaded here.
        FIBITMAP* colour = FreeImage_Load(FIF_JPEG, path.c_str(), 0);
        FIBITMAP* grey = FreeImage_ConvertToGreyscale(colour);
        FreeImage_Save(FIF_JPEG, grey, path.c_str(), 90);
        FreeImage_Unload(grey);
        FreeImage_Unload(colour);
        break;
    }
    case Kind::Detailed:
        writeDetailedJpeg(path, file.width, file.height);
        break;
    case Kind::Turned:
        // The turned source is a plain JPEG written under a separate name and then rewritten with
        // orientation tag 6, leaving that file behind in the directory.
        test::writeJpeg(dir.file("plain.jpg"), file.width, file.height, 90);
        dir.write(name, test::withExifOrientation(dir.read("plain.jpg"), 6));
        break;
    }
}

TEST(FastJpegCorpus, SameSizesAndPhotosWithin35DbOfTheReference) {
    // Each size comes in both orientations, with odd sizes just off round numbers and extreme
    // strips of 6000 by 100, so rounding and aspect edge cases meet both ways.
    const CorpusFile corpus[] = {
        {6000, 4000},
        {4000, 6000},
        {4000, 3000},
        {3000, 4000},
        {5999, 3001},
        {3001, 5999},
        {2592, 1944},
        {1944, 2592},
        {1601, 1199},
        {1199, 1601},
        {1001, 999},
        {999, 1001},
        {4321, 1234},
        {1234, 4321},
        {6000, 100},
        {100, 6000},
        {640, 480},
        {480, 640},
        {4000, 3000, Kind::Progressive},
        {3000, 2000, Kind::Grey},
        {4000, 3000, Kind::Turned},
    };
    // Default limits plus a wide and a tall set: 21 files times 3 sets gives the 63 preparations
    // counted below.
    const TImageLimits limitSets[] = {TImageLimits{}, limitsOf(800, 600, 160, 120),
                                      limitsOf(400, 700, 90, 150)};
    test::TempDir dir;
    LoadWatchingLibrary library;
    std::vector<double> psnrs;
    for (const CorpusFile& file : corpus) {
        // The source is rewritten once per file and then shared by all limit sets, so both ways
        // always read the same bytes.
        writeCorpusFile(dir, "source.jpg", file);
        for (const TImageLimits& limits : limitSets) {
            const std::string what =
                std::to_string(file.width) + "x" + std::to_string(file.height) + " kind " +
                std::to_string(static_cast<int>(file.kind)) + " limits " +
                std::to_string(limits.MaxImagem) + "x" + std::to_string(limits.MaxImagemH);
            resizeImageFaithful(library, limits, dir.file("source.jpg"), dir.file("ref_p.jpg"),
                                dir.file("ref_t.jpg"));
            ResizeImage(library, limits, dir.file("source.jpg"), dir.file("fast_p.jpg"),
                        dir.file("fast_t.jpg"));
            // ASSERT stops the whole test at the first size mismatch, so a later PSNR is never
            // taken between images of different sizes.
            ASSERT_EQ(inspect(dir.file("fast_p.jpg")).size, inspect(dir.file("ref_p.jpg")).size)
                << what;
            ASSERT_EQ(inspect(dir.file("fast_t.jpg")).size, inspect(dir.file("ref_t.jpg")).size)
                << what;
            // Only the photos are compared by PSNR; the thumbnails are checked for size alone.
            const double db = test::psnr(dir.file("fast_p.jpg"), dir.file("ref_p.jpg"));
            EXPECT_GE(db, 35.0) << what;
            psnrs.push_back(db);
        }
    }
    std::sort(psnrs.begin(), psnrs.end());
    // After sorting, front() is the minimum and index size/2 the median; with 63 values that is
    // the 32nd.
    const double median = psnrs[psnrs.size() / 2];
    std::cout << "fast vs reference photo PSNR over " << psnrs.size() << " preparations: min "
              << psnrs.front() << " dB, median " << median << " dB; reduced decodes "
              << library.reducedLoads << "\n";
    ::testing::Test::RecordProperty("psnr_min", std::to_string(psnrs.front()));
    ::testing::Test::RecordProperty("psnr_median", std::to_string(median));
    // The fast way was taken wherever halving the source still leaves four
    // times the photo on both sides: 24 of these 63 preparations.
    EXPECT_GE(library.reducedLoads, 24);
}

// The reduced decode may lose no more against a sharp (Lanczos) reference
// than the full decode does: the photo and the thumbnail of the fast way,
// each against the reference made from the full-size decode at its own size,
// are at most 0.03 dB below the full procedure's against the same reference.
TEST(FastJpegCorpus, ReducedDecodesLoseNoMoreThanTheFullDecodeAgainstALanczosReference) {
    // Mostly the noisy, striped and ringed sources, where a reduced decode has the most to lose
    // against the sharp reference.
    const CorpusFile corpus[] = {
        {4000, 3000},
        {4000, 3000, Kind::Detailed},
        {3000, 4000, Kind::Detailed},
        {6000, 4000, Kind::Detailed},
        {1601, 1199, Kind::Detailed},
        {5999, 3001, Kind::Detailed},
        {4000, 3000, Kind::Progressive},
        {3000, 2000, Kind::Grey},
        {4000, 3000, Kind::Turned},
    };
    // The extra 1000 by 750 set with 250 thumbnails keeps larger targets, nearer the source, in
    // the sweep.
    const TImageLimits limitSets[] = {TImageLimits{}, limitsOf(800, 600, 160, 120),
                                      limitsOf(400, 700, 90, 150), limitsOf(1000, 750, 250, 250)};
    test::TempDir dir;
    LoadWatchingLibrary library;
    // Starts far above any real difference, so the first comparison always replaces it.
    double worst = 99.0;
    for (const CorpusFile& file : corpus) {
        writeCorpusFile(dir, "source.jpg", file);
        // Decoded once per file with Exif rotation on, so the turned source is upright like the
        // prepared files, and reused for every limit set until unloaded after the inner loop.
        FIBITMAP* full = FreeImage_Load(FIF_JPEG, dir.file("source.jpg").c_str(), JPEG_EXIFROTATE);
        ASSERT_NE(full, nullptr);
        for (const TImageLimits& limits : limitSets) {
            const std::string what =
                std::to_string(file.width) + "x" + std::to_string(file.height) + " kind " +
                std::to_string(static_cast<int>(file.kind)) + " limits " +
                std::to_string(limits.MaxImagem) + "x" + std::to_string(limits.MaxImagemH) + "/" +
                std::to_string(limits.MaxThumb) + "x" + std::to_string(limits.MaxThumbH);
            // The counter before both calls: a rise over them is printed as a reduced decode, no
            // rise as "(full decode)".
            const int before = library.reducedLoads;
            resizeImageFaithful(library, limits, dir.file("source.jpg"), dir.file("ref_p.jpg"),
                                dir.file("ref_t.jpg"));
            ResizeImage(library, limits, dir.file("source.jpg"), dir.file("fast_p.jpg"),
                        dir.file("fast_t.jpg"));
            // "p" and "t" pick the photo and thumbnail files by the naming both calls use.
            for (const char* kind : {"p", "t"}) {
                const std::string faithful = dir.file(std::string("ref_") + kind + ".jpg");
                const std::string fast = dir.file(std::string("fast_") + kind + ".jpg");
                // The reference size drives both the size check and the Lanczos target, so both
                // ways are measured against the same pixels.
                const ImageSize size = inspect(faithful).size;
                ASSERT_EQ(inspect(fast).size, size) << what;
                FIBITMAP* lanczos =
                    FreeImage_Rescale(full, size.width, size.height, FILTER_LANCZOS3);
                // Saved as PNG so the sharp reference carries no JPEG loss of its own into either
                // PSNR.
                FreeImage_Save(FIF_PNG, lanczos, dir.file("lanczos.png").c_str(), 0);
                FreeImage_Unload(lanczos);
                const double faithfulDb = test::psnr(faithful, dir.file("lanczos.png"));
                const double fastDb = test::psnr(fast, dir.file("lanczos.png"));
                // The fast way may be at most 0.03 dB worse than the full decode; being better
                // passes.
                EXPECT_GE(fastDb, faithfulDb - 0.03) << what << " " << kind;
                // The smallest fast-minus-full difference; negative when the fast way lost
                // somewhere.
                worst = std::min(worst, fastDb - faithfulDb);
                std::cout << std::fixed << std::setprecision(2) << what << " " << kind << ": fast "
                          << fastDb << " dB, full " << faithfulDb << " dB"
                          << (library.reducedLoads > before ? "" : " (full decode)") << "\n";
            }
        }
        FreeImage_Unload(full);
    }
    std::cout << "fast minus full against Lanczos, worst: " << worst << " dB\n";
    ::testing::Test::RecordProperty("psnr_fast_minus_full_worst", std::to_string(worst));
}

}  // namespace
}  // namespace pelicarta
