// FreeImageLibrary::rescale's own bilinear reduction of 24-bit bitmaps
// against FreeImage_Rescale: every byte, the size, the pitch and what is
// carried over from the source must be the same; the other cases are still
// FreeImage's.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "platform/freeimage/bilinear_reduction.h"
#include "platform/freeimage/freeimage_library.h"

namespace pelicarta {

// The widths of lanes by name in the tests' output.
inline std::string lanesName(ReductionLanes lanes) {
    switch (lanes) {
    case ReductionLanes::four:
        return "four (AVX)";
    case ReductionLanes::two:
        return "two (SSE2)";
    case ReductionLanes::one:
        return "one (no vector instructions)";
    default:
        return "widest";
    }
}

inline void PrintTo(ReductionLanes lanes, std::ostream* out) { *out << lanesName(lanes); }

namespace {

struct Unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// Noise, with runs of black and white so the rounding meets both ends, plus
// a resolution, a comment and an Exif tag for the result to carry over.
Bitmap noisyBitmap(int width, int height, int bpp, unsigned seed) {
    Bitmap bitmap(FreeImage_Allocate(width, height, bpp));
    std::mt19937 random(seed);
    const unsigned bytes = FreeImage_GetLine(bitmap.get());
    for (int y = 0; y < height; y++) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (unsigned k = 0; k < bytes; k++) {
            const unsigned draw = random();
            row[k] = (draw >> 8) % 16 == 0 ? 0 : (draw >> 8) % 16 == 1 ? 255 : BYTE(draw);
        }
    }
    if (bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
        for (unsigned i = 0; i < 256; i++) {
            palette[i].rgbRed = BYTE(i * 7);
            palette[i].rgbGreen = BYTE(255 - i);
            palette[i].rgbBlue = BYTE(i * 3);
        }
    }
    FreeImage_SetDotsPerMeterX(bitmap.get(), 2835);
    FreeImage_SetDotsPerMeterY(bitmap.get(), 3780);
    FITAG* comment = FreeImage_CreateTag();
    const char text[] = "uma legenda";
    FreeImage_SetTagKey(comment, "Comment");
    FreeImage_SetTagType(comment, FIDT_ASCII);
    FreeImage_SetTagCount(comment, sizeof text);
    FreeImage_SetTagLength(comment, sizeof text);
    FreeImage_SetTagValue(comment, text);
    FreeImage_SetMetadata(FIMD_COMMENTS, bitmap.get(), "Comment", comment);
    FreeImage_DeleteTag(comment);
    FITAG* orientation = FreeImage_CreateTag();
    const WORD one = 1;
    FreeImage_SetTagKey(orientation, "Orientation");
    FreeImage_SetTagID(orientation, 0x0112);
    FreeImage_SetTagType(orientation, FIDT_SHORT);
    FreeImage_SetTagCount(orientation, 1);
    FreeImage_SetTagLength(orientation, sizeof one);
    FreeImage_SetTagValue(orientation, &one);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Orientation", orientation);
    FreeImage_DeleteTag(orientation);
    return bitmap;
}

std::string describe(FIBITMAP* source, int width, int height) {
    return std::to_string(FreeImage_GetWidth(source)) + "x" +
           std::to_string(FreeImage_GetHeight(source)) + " -> " + std::to_string(width) + "x" +
           std::to_string(height);
}

// The first difference, if any: header, then every scanline byte (padding too).
void expectSameBitmap(FIBITMAP* expected, FIBITMAP* actual, const std::string& what) {
    ASSERT_NE(expected, nullptr) << what;
    ASSERT_NE(actual, nullptr) << what;
    ASSERT_EQ(FreeImage_GetImageType(actual), FreeImage_GetImageType(expected)) << what;
    ASSERT_EQ(FreeImage_GetWidth(actual), FreeImage_GetWidth(expected)) << what;
    ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected)) << what;
    ASSERT_EQ(FreeImage_GetBPP(actual), FreeImage_GetBPP(expected)) << what;
    ASSERT_EQ(FreeImage_GetPitch(actual), FreeImage_GetPitch(expected)) << what;
    EXPECT_EQ(FreeImage_GetColorType(actual), FreeImage_GetColorType(expected)) << what;
    EXPECT_EQ(FreeImage_GetColorsUsed(actual), FreeImage_GetColorsUsed(expected)) << what;
    EXPECT_EQ(FreeImage_GetRedMask(actual), FreeImage_GetRedMask(expected)) << what;
    EXPECT_EQ(FreeImage_GetGreenMask(actual), FreeImage_GetGreenMask(expected)) << what;
    EXPECT_EQ(FreeImage_GetBlueMask(actual), FreeImage_GetBlueMask(expected)) << what;
    EXPECT_EQ(FreeImage_IsTransparent(actual), FreeImage_IsTransparent(expected)) << what;
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(actual), FreeImage_GetDotsPerMeterX(expected)) << what;
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(actual), FreeImage_GetDotsPerMeterY(expected)) << what;
    EXPECT_EQ(FreeImage_GetICCProfile(actual)->size, FreeImage_GetICCProfile(expected)->size)
        << what;
    for (FREE_IMAGE_MDMODEL model : {FIMD_COMMENTS, FIMD_EXIF_MAIN}) {
        EXPECT_EQ(FreeImage_GetMetadataCount(model, actual),
                  FreeImage_GetMetadataCount(model, expected))
            << what;
    }
    FITAG* comment = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, actual, "Comment", &comment)) << what;
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(comment)), "uma legenda");
    if (FreeImage_GetBPP(expected) == 8) {
        EXPECT_EQ(0, std::memcmp(FreeImage_GetPalette(actual), FreeImage_GetPalette(expected),
                                 256 * sizeof(RGBQUAD)))
            << what;
    }
    const unsigned pitch = FreeImage_GetPitch(expected);
    for (unsigned y = 0; y < FreeImage_GetHeight(expected); y++) {
        const BYTE* want = FreeImage_GetScanLine(expected, int(y));
        const BYTE* got = FreeImage_GetScanLine(actual, int(y));
        for (unsigned k = 0; k < pitch; k++) {
            ASSERT_EQ(int(got[k]), int(want[k]))
                << what << ": scanline " << y << ", byte " << k << " (pixel " << k / 3 << ")";
        }
    }
}

struct Reduction {
    int srcWidth;
    int srcHeight;
    int width;
    int height;
};

// The photos' and thumbnails' sizes, portrait and landscape, rows padded to
// four bytes, one-pixel sides, one side kept, and the smallest reduction.
const Reduction kReductions[] = {
    {4000, 3000, 500, 375}, {2000, 1500, 500, 375}, {1600, 1200, 500, 375}, {1600, 1200, 141, 106},
    {500, 375, 141, 106},   {3000, 4000, 375, 500}, {1000, 750, 141, 106},  {1001, 751, 333, 250},
    {997, 13, 141, 2},      {123, 457, 41, 99},     {1, 300, 1, 7},         {300, 1, 7, 1},
    {300, 200, 1, 1},       {2, 2, 1, 1},           {800, 600, 800, 300},   {800, 600, 400, 600},
    {801, 601, 801, 1},     {3, 3, 2, 2},           {5, 3, 4, 3},           {640, 480, 639, 479},
    {7, 1000, 5, 3},
};

TEST(BilinearReduction, SameBytesAsFreeImageForEveryReduction) {
    FreeImageLibrary library;
    unsigned seed = 1;
    for (const Reduction& r : kReductions) {
        const Bitmap source = noisyBitmap(r.srcWidth, r.srcHeight, 24, seed++);
        const std::string what = describe(source.get(), r.width, r.height);
        ASSERT_TRUE(takesBilinearReduction(source.get(), r.width, r.height, FILTER_BILINEAR))
            << what;
        const Bitmap expected(FreeImage_Rescale(source.get(), r.width, r.height, FILTER_BILINEAR));
        const Bitmap actual(reinterpret_cast<FIBITMAP*>(
            library.rescale(reinterpret_cast<ImageHandle>(source.get()), r.width, r.height,
                            ImageLibrary::kFilterBilinear)));
        expectSameBitmap(expected.get(), actual.get(), what);
    }
}

// The same sums in each width of vector lanes the processor has (the library
// takes the widest); a width it lacks is skipped, and says so, while the
// narrower ones still run: SSE2 and the sums without vector instructions run
// on every x86-64.
class BilinearReductionLanes : public testing::TestWithParam<ReductionLanes> {
protected:
    void SetUp() override {
        if (hasReductionLanes(GetParam())) return;
#if defined(__x86_64__)
        ASSERT_EQ(GetParam(), ReductionLanes::four) << "every x86-64 runs the narrower ones";
#endif
        GTEST_SKIP() << "this processor has no " << lanesName(GetParam()) << " lanes";
    }
};

INSTANTIATE_TEST_SUITE_P(EachWidth, BilinearReductionLanes,
                         testing::Values(ReductionLanes::four, ReductionLanes::two,
                                         ReductionLanes::one),
                         [](const testing::TestParamInfo<ReductionLanes>& info) {
                             const std::string name = lanesName(info.param);
                             return name.substr(0, name.find(' '));
                         });

TEST_P(BilinearReductionLanes, SameBytesAsFreeImageForEveryReduction) {
    unsigned seed = 1;
    for (const Reduction& r : kReductions) {
        const Bitmap source = noisyBitmap(r.srcWidth, r.srcHeight, 24, seed++);
        const std::string what =
            describe(source.get(), r.width, r.height) + " in " + lanesName(GetParam()) + " lanes";
        const Bitmap expected(FreeImage_Rescale(source.get(), r.width, r.height, FILTER_BILINEAR));
        const Bitmap actual(bilinearReduction(source.get(), r.width, r.height, GetParam()));
        expectSameBitmap(expected.get(), actual.get(), what);
    }
}

// A flat grey must stay exactly that grey: the weights of each window sum to 1.
TEST_P(BilinearReductionLanes, FlatColourStaysExact) {
    Bitmap source(FreeImage_Allocate(1999, 1333, 24));
    for (unsigned y = 0; y < 1333; y++)
        std::memset(FreeImage_GetScanLine(source.get(), int(y)), 0x80, 1999 * 3);
    const Bitmap expected(FreeImage_Rescale(source.get(), 500, 333, FILTER_BILINEAR));
    const Bitmap actual(bilinearReduction(source.get(), 500, 333, GetParam()));
    ASSERT_NE(actual, nullptr);
    for (unsigned y = 0; y < 333; y++) {
        const BYTE* row = FreeImage_GetScanLine(actual.get(), int(y));
        for (unsigned k = 0; k < 500 * 3; k++) ASSERT_EQ(row[k], 0x80) << y << " " << k;
        ASSERT_EQ(0, std::memcmp(row, FreeImage_GetScanLine(expected.get(), int(y)), 500 * 3));
    }
}

struct Thumbnail {
    int bpp;
    int srcWidth;
    int srcHeight;
    int size;
};

const Thumbnail kThumbnails[] = {
    {24, 1600, 1200, 500}, {24, 1600, 1200, 141}, {24, 2000, 1500, 500}, {24, 1200, 1600, 500},
    {24, 1200, 1600, 141}, {24, 1000, 1000, 141}, {24, 997, 13, 141},    {24, 13, 997, 141},
    {24, 3, 3, 2},         {24, 1, 300, 7},       {24, 300, 1, 7},       {24, 500, 300, 500},
    {24, 300, 500, 500},   {24, 400, 300, 500},   {24, 141, 141, 141},   {24, 2001, 3, 1},
    {8, 400, 300, 141},    {32, 400, 300, 141},
};

// FreeImage_MakeThumbnail is a bilinear rescale to sizes of its own: the
// library's makeThumbnail must give its bytes, reduced or handed over.
TEST(BilinearReduction, ThumbnailsAsFreeImageMakesThem) {
    FreeImageLibrary library;
    unsigned seed = 200;
    for (const Thumbnail& c : kThumbnails) {
        for (const bool convert : {true, false}) {
            const Bitmap source = noisyBitmap(c.srcWidth, c.srcHeight, c.bpp, seed++);
            const Bitmap expected(FreeImage_MakeThumbnail(source.get(), c.size, convert));
            const Bitmap actual(reinterpret_cast<FIBITMAP*>(library.makeThumbnail(
                reinterpret_cast<ImageHandle>(source.get()), c.size, convert)));
            expectSameBitmap(expected.get(), actual.get(),
                             std::to_string(c.bpp) + " bits " + std::to_string(c.srcWidth) + "x" +
                                 std::to_string(c.srcHeight) + " within " + std::to_string(c.size));
        }
    }
}

// The thumbnails' reductions, to the sizes FreeImage_MakeThumbnail picks.
TEST_P(BilinearReductionLanes, ThumbnailsAsFreeImageMakesThem) {
    unsigned seed = 200;
    for (const Thumbnail& c : kThumbnails) {
        const Bitmap source = noisyBitmap(c.srcWidth, c.srcHeight, c.bpp, seed++);
        const Bitmap expected(FreeImage_MakeThumbnail(source.get(), c.size, true));
        const int width = int(FreeImage_GetWidth(expected.get()));
        const int height = int(FreeImage_GetHeight(expected.get()));
        if (!takesBilinearReduction(source.get(), width, height, FILTER_BILINEAR)) continue;
        const Bitmap actual(bilinearReduction(source.get(), width, height, GetParam()));
        expectSameBitmap(expected.get(), actual.get(),
                         describe(source.get(), width, height) + " in " + lanesName(GetParam()) +
                             " lanes");
    }
}

struct Delegated {
    const char* what;
    int bpp;
    int srcWidth;
    int srcHeight;
    int width;
    int height;
    int filter;
};

// What the reduction does not take goes to FreeImage_Rescale as it did:
// palettized GIF frames, enlargements, the same size, other filters, 32 bits.
TEST(BilinearReduction, OtherCasesStayWithFreeImage) {
    const Delegated cases[] = {
        {"8-bit reduced", 8, 400, 300, 141, 106, ImageLibrary::kFilterBilinear},
        {"8-bit enlarged", 8, 100, 80, 141, 113, ImageLibrary::kFilterBSpline},
        {"24-bit enlarged", 24, 80, 60, 113, 85, ImageLibrary::kFilterBilinear},
        {"24-bit wider only", 24, 80, 60, 113, 30, ImageLibrary::kFilterBilinear},
        {"24-bit taller only", 24, 80, 60, 40, 85, ImageLibrary::kFilterBilinear},
        {"24-bit same size", 24, 300, 200, 300, 200, ImageLibrary::kFilterBilinear},
        {"24-bit b-spline", 24, 400, 300, 141, 106, ImageLibrary::kFilterBSpline},
        {"24-bit bicubic", 24, 400, 300, 141, 106, FILTER_BICUBIC},
        {"32-bit reduced", 32, 400, 300, 141, 106, ImageLibrary::kFilterBilinear},
    };
    FreeImageLibrary library;
    unsigned seed = 100;
    for (const Delegated& c : cases) {
        const Bitmap source = noisyBitmap(c.srcWidth, c.srcHeight, c.bpp, seed++);
        const auto filter = static_cast<FREE_IMAGE_FILTER>(c.filter);
        EXPECT_FALSE(takesBilinearReduction(source.get(), c.width, c.height, filter)) << c.what;
        const Bitmap expected(FreeImage_Rescale(source.get(), c.width, c.height, filter));
        const Bitmap actual(reinterpret_cast<FIBITMAP*>(library.rescale(
            reinterpret_cast<ImageHandle>(source.get()), c.width, c.height, c.filter)));
        expectSameBitmap(expected.get(), actual.get(), c.what);
    }
    EXPECT_FALSE(takesBilinearReduction(nullptr, 10, 10, FILTER_BILINEAR));
    const Bitmap source = noisyBitmap(40, 30, 24, 7);
    EXPECT_FALSE(takesBilinearReduction(source.get(), 0, 10, FILTER_BILINEAR));
    EXPECT_FALSE(takesBilinearReduction(source.get(), 10, -1, FILTER_BILINEAR));
}

}  // namespace
}  // namespace pelicarta
