// The fast way for large JPEGs against the reference, on the real library,
// over a generated corpus: the same photo and thumbnail sizes for every file
// and limit set, and photos that look the same (PSNR of at least 35 dB).
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "platform/freeimage/freeimage_library.h"
#include "tests/support/temp_dir.h"
#include "tests/support/image_fixtures.h"
#include "tests/unit/transfer/image/image_limits.h"
#include "transfer/resize_image.h"

namespace pelicarta {
namespace {

using test::inspect;

class LoadWatchingLibrary : public FreeImageLibrary {
public:
    int reducedLoads = 0;
    ImageHandle load(int format, const std::string& path, int flags) override {
        if ((flags >> 16) != 0) ++reducedLoads;
        return FreeImageLibrary::load(format, path, flags);
    }
};

using test::limitsOf;

enum class Kind { Plain, Progressive, Grey, Turned };

struct CorpusFile {
    int width;
    int height;
    Kind kind = Kind::Plain;
};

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
        FIBITMAP* colour = FreeImage_Load(FIF_JPEG, path.c_str(), 0);
        FIBITMAP* grey = FreeImage_ConvertToGreyscale(colour);
        FreeImage_Save(FIF_JPEG, grey, path.c_str(), 90);
        FreeImage_Unload(grey);
        FreeImage_Unload(colour);
        break;
    }
    case Kind::Turned:
        test::writeJpeg(dir.file("plain.jpg"), file.width, file.height, 90);
        dir.write(name, test::withExifOrientation(dir.read("plain.jpg"), 6));
        break;
    }
}

TEST(FastJpegCorpus, SameSizesAndPhotosWithin35DbOfTheReference) {
    const CorpusFile corpus[] = {
        {6000, 4000}, {4000, 6000}, {4000, 3000}, {3000, 4000}, {5999, 3001}, {3001, 5999},
        {2592, 1944}, {1944, 2592}, {1601, 1199}, {1199, 1601}, {1001, 999}, {999, 1001},
        {4321, 1234}, {1234, 4321}, {6000, 100}, {100, 6000}, {640, 480}, {480, 640},
        {4000, 3000, Kind::Progressive}, {3000, 2000, Kind::Grey}, {4000, 3000, Kind::Turned},
    };
    const TImageLimits limitSets[] = {TImageLimits{}, limitsOf(800, 600, 160, 120), limitsOf(400, 700, 90, 150)};
    test::TempDir dir;
    LoadWatchingLibrary library;
    std::vector<double> psnrs;
    for (const CorpusFile& file : corpus) {
        writeCorpusFile(dir, "source.jpg", file);
        for (const TImageLimits& limits : limitSets) {
            const std::string what = std::to_string(file.width) + "x" + std::to_string(file.height) + " kind " +
                                     std::to_string(static_cast<int>(file.kind)) + " limits " +
                                     std::to_string(limits.MaxImagem) + "x" + std::to_string(limits.MaxImagemH);
            ResizeImageFaithful(library, limits, dir.file("source.jpg"), dir.file("ref_p.jpg"), dir.file("ref_t.jpg"));
            ResizeImage(library, limits, dir.file("source.jpg"), dir.file("fast_p.jpg"), dir.file("fast_t.jpg"));
            ASSERT_EQ(inspect(dir.file("fast_p.jpg")).size, inspect(dir.file("ref_p.jpg")).size) << what;
            ASSERT_EQ(inspect(dir.file("fast_t.jpg")).size, inspect(dir.file("ref_t.jpg")).size) << what;
            const double db = test::psnr(dir.file("fast_p.jpg"), dir.file("ref_p.jpg"));
            EXPECT_GE(db, 35.0) << what;
            psnrs.push_back(db);
        }
    }
    std::sort(psnrs.begin(), psnrs.end());
    const double median = psnrs[psnrs.size() / 2];
    std::cout << "fast vs reference photo PSNR over " << psnrs.size() << " preparations: min " << psnrs.front()
              << " dB, median " << median << " dB; reduced decodes " << library.reducedLoads << "\n";
    ::testing::Test::RecordProperty("psnr_min", std::to_string(psnrs.front()));
    ::testing::Test::RecordProperty("psnr_median", std::to_string(median));
    EXPECT_GT(library.reducedLoads, 40);  // the fast way was taken for most of the corpus
}

}  // namespace
}  // namespace pelicarta
