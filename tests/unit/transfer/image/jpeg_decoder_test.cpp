// The library's own decode of everyday JPEGs against FreeImage's loader on
// the same gated bytes: where it is taken, the bitmap must be FreeImage's
// (every byte, the resolution, the original-size comments of a reduced
// decode); what it declines must go to FreeImage; and whole preparations
// must write the same files either way.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/freeimage/freeimage_library.h"
#include "platform/freeimage/jpeg_decoder.h"
#include "platform/freeimage/jpeg_gate.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {
namespace {

// Deleter so that decoded bitmaps are released with `FreeImage_Unload` whichever assertion ends a
// test early.
struct Unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// Chroma subsampling of a three-component YCbCr file, expressed in `makeJpeg` as the luma sampling
// factors.
enum class Sampling { s420, s422, s444, s440 };

// Everything that shapes one generated JPEG. The defaults give a baseline 4:2:0 YCbCr file at 72
// dots per inch with no restart markers and no ICC segment.
struct JpegRecipe {
    const char* name;
    int width;
    int height;
    Sampling sampling = Sampling::s420;
    bool progressive = false;
    int restartRows = 0;
    J_COLOR_SPACE colours = JCS_YCbCr;  // as stored; JCS_RGB writes an Adobe segment
    int components = 3;                 // 1: greyscale, 4: CMYK
    int densityUnit = 1;
    int xDensity = 72;
    int yDensity = 72;
    bool icc = false;
};

// Gradients with noise on top: every IDCT output reaches its clamps somewhere.
std::string makeJpeg(const JpegRecipe& recipe) {
    // Compresses into memory: `jpeg_mem_dest` allocates `out` and sets `size`, and the buffer is
    // copied into a string and freed at the end.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(recipe.width);
    info.image_height = static_cast<JDIMENSION>(recipe.height);
    info.input_components = recipe.components;
    // The input colour space follows the component count: 1 is greyscale, 4 is CMYK, and anything
    // else is RGB pixels.
    info.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE
                          : recipe.components == 4 ? JCS_CMYK
                                                 : JCS_RGB;
    jpeg_set_defaults(&info);
    // Only a three-component file can be stored as something other than its input space, and
    // `colours` picks which.
    if (recipe.components == 3) jpeg_set_colorspace(&info, recipe.colours);
    jpeg_set_quality(&info, 88, TRUE);
    if (recipe.components == 3 && recipe.colours == JCS_YCbCr) {
        // Only the luma factors change while chroma keeps the default 1 x 1. So 4:2:0 gives 2 x 2,
        // 4:2:2 gives 2 x 1, 4:4:0 gives 1 x 2 and 4:4:4 gives 1 x 1.
        const int h = recipe.sampling == Sampling::s420 || recipe.sampling == Sampling::s422 ? 2 : 1;
        const int v = recipe.sampling == Sampling::s420 || recipe.sampling == Sampling::s440 ? 2 : 1;
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
    }
    if (recipe.progressive) jpeg_simple_progression(&info);
    // Counted in MCU rows; 0 writes no restart markers.
    info.restart_in_rows = recipe.restartRows;
    // JFIF density unit: 0 gives only an aspect ratio, 1 is dots per inch and 2 is dots per
    // centimetre.
    info.density_unit = static_cast<UINT8>(recipe.densityUnit);
    info.X_density = static_cast<UINT16>(recipe.xDensity);
    info.Y_density = static_cast<UINT16>(recipe.yDensity);
    jpeg_start_compress(&info, TRUE);
    // Markers may only be written between `jpeg_start_compress` and the first scanline, hence
    // here. The payload is the `ICC_PROFILE` identifier followed by 128 space bytes.
    if (recipe.icc) {
        std::string chunk("ICC_PROFILE\0\x01\x01", 14);
        chunk += std::string(128, '\x20');
        jpeg_write_marker(&info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(chunk.data()),
                          static_cast<unsigned>(chunk.size()));
    }
    // Seeded from the size alone, so a recipe always yields the same bytes and a failure repeats.
    std::mt19937 random(static_cast<unsigned>(recipe.width * 31 + recipe.height));
    std::string row(static_cast<std::size_t>(recipe.width) * recipe.components, '\0');
    while (info.next_scanline < info.image_height) {
        const unsigned y = info.next_scanline;
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < recipe.components; ++c) {
                // At x = 7, y = 0, x/7 + y/5 is 1, so component 0 gets (14 + noise) % 256. At x =
                // 0, y = 0 the sum is 0, a multiple of 9, so every component is 255, which gives
                // flat white patches among the noisy gradients.
                const unsigned wave = (x * (c + 2) + y * (3 - c % 3)) % 256;
                const unsigned noise = random() % 64;
                row[static_cast<std::size_t>(x) * recipe.components + c] =
                    static_cast<char>((x / 7 + y / 5) % 9 == 0 ? 255 : (wave + noise) % 256);
            }
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Runs FreeImage's own JPEG loader on bytes in memory instead of a file. The memory stream is
// closed once the bitmap exists, and a failed load gives a null `Bitmap`.
Bitmap freeImageLoad(const std::string& bytes, int flags) {
    FIMEMORY* memory = FreeImage_OpenMemory(
        reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size()));
    Bitmap bitmap(FreeImage_LoadFromMemory(FIF_JPEG, memory, flags));
    FreeImage_CloseMemory(memory);
    return bitmap;
}

// Joins every comment tag as key=value in FreeImage's walk order, so two bitmaps match only if
// keys, values and order all agree. Values are read by their length rather than up to a NUL, and
// the result is empty when there are no comments.
std::string comments(FIBITMAP* bitmap) {
    std::string all;
    FITAG* tag = nullptr;
    FIMETADATA* walk = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
    if (walk == nullptr) return all;
    do {
        all += std::string(FreeImage_GetTagKey(tag)) + "=" +
               std::string(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                           FreeImage_GetTagLength(tag)) +
               ";";
    } while (FreeImage_FindNextMetadata(walk, &tag));
    FreeImage_FindCloseMetadata(walk);
    return all;
}

void expectSameBitmap(FIBITMAP* expected, FIBITMAP* actual, const std::string& what) {
    // Size, depth and pitch are asserted first, because the scanline comparison reads pitch bytes
    // from both bitmaps and would overrun a smaller one.
    ASSERT_EQ(FreeImage_GetWidth(actual), FreeImage_GetWidth(expected)) << what;
    ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected)) << what;
    ASSERT_EQ(FreeImage_GetBPP(actual), FreeImage_GetBPP(expected)) << what;
    ASSERT_EQ(FreeImage_GetPitch(actual), FreeImage_GetPitch(expected)) << what;
    EXPECT_EQ(FreeImage_GetColorType(actual), FreeImage_GetColorType(expected)) << what;
    EXPECT_EQ(FreeImage_GetRedMask(actual), FreeImage_GetRedMask(expected)) << what;
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(actual), FreeImage_GetDotsPerMeterX(expected)) << what;
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(actual), FreeImage_GetDotsPerMeterY(expected)) << what;
    // Only the profile sizes are compared, which is enough to tell a bitmap with a profile from
    // one without.
    EXPECT_EQ(FreeImage_GetICCProfile(actual)->size, FreeImage_GetICCProfile(expected)->size)
        << what;
    EXPECT_EQ(comments(actual), comments(expected)) << what;
    for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_RAW, FIMD_XMP, FIMD_IPTC})
        EXPECT_EQ(FreeImage_GetMetadataCount(model, actual),
                  FreeImage_GetMetadataCount(model, expected))
            << what;
    // Rows are compared over the whole pitch, padding bytes included.
    const unsigned pitch = FreeImage_GetPitch(expected);
    for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y)
        ASSERT_EQ(0, std::memcmp(FreeImage_GetScanLine(actual, int(y)),
                                 FreeImage_GetScanLine(expected, int(y)), pitch))
            << what << ": scanline " << y;
}

struct DecodeCase {
    JpegRecipe recipe;
    int hint;       // FreeImage's size hint, 0 for none
    bool taken;     // decoded without FreeImage's loader
    int cutAt = 0;  // keep only this many bytes (a file cut short)
};

// Photos as cameras and editors write them, at every reduction the hint can
// pick (exact and in between), with the sizes that leave partial blocks; and
// what the library must leave to FreeImage.
const DecodeCase kDecodeCases[] = {
    {{"4:2:0 at full size", 1001, 751}, 0, true},
    {{"4:2:0, hint in between", 1001, 751}, 333, true},
    {{"4:2:0 at 1/2", 1600, 1200}, 800, true},
    {{"4:2:0 at 1/4", 1600, 1200}, 400, true},
    {{"4:2:0 at 1/8", 1600, 1200}, 200, true},
    {{"4:2:0, hint above the size", 640, 480}, 5000, true},
    {{"4:2:2 at 1/2", 997, 613, Sampling::s422}, 400, true},
    {{"4:4:4 at full size", 333, 250, Sampling::s444}, 0, true},
    {{"4:4:0 at 1/4", 517, 389, Sampling::s440}, 120, true},
    {{"progressive at 1/2", 1200, 900, Sampling::s420, true}, 600, true},
    {{"progressive at full size", 401, 301, Sampling::s420, true}, 0, true},
    {{"restart intervals", 640, 480, Sampling::s420, false, 2}, 0, true},
    {{"dots per centimetre", 300, 200, Sampling::s420, false, 0, JCS_YCbCr, 3, 2, 118, 59}, 0,
     true},
    {{"odd dots per inch", 300, 200, Sampling::s420, false, 0, JCS_YCbCr, 3, 1, 301, 97}, 150,
     true},
    {{"no density unit", 300, 200, Sampling::s420, false, 0, JCS_YCbCr, 3, 0, 3, 2}, 0, true},
    {{"cut short in its scan", 800, 600}, 0, true, 9000},
    {{"stored as RGB (Adobe segment)", 320, 240, Sampling::s444, false, 0, JCS_RGB}, 0, false},
    {{"greyscale", 320, 240, Sampling::s420, false, 0, JCS_YCbCr, 1}, 0, false},
    {{"CMYK", 320, 240, Sampling::s420, false, 0, JCS_YCbCr, 4}, 0, false},
    {{"ICC profile", 320, 240, Sampling::s420, false, 0, JCS_YCbCr, 3, 1, 72, 72, true}, 0,
     false},
};

// Every case must load with FreeImage. The library's decoder must then accept exactly the cases
// marked taken and reproduce FreeImage's bitmap for each of them.
TEST(EverydayJpegDecode, SameBitmapAsFreeImageOrLeftToIt) {
    for (const DecodeCase& c : kDecodeCases) {
        std::string file = makeJpeg(c.recipe);
        // A cut file still loads with FreeImage, as asserted below, so the library's decoder must
        // also cope with a scan that stops early.
        if (c.cutAt > 0) file.resize(static_cast<std::size_t>(c.cutAt));
        // Both decoders get the gate's cleaned bytes, never the raw file.
        const std::string cleaned = passJpegGate(file).cleaned;
        // The hint sits in the upper 16 bits of FreeImage's load flags. By the rule checked in
        // `ScaleForHintIsFreeImages`, 1600 x 1200 with hint 400 reaches the hint at 1600 / 4 = 400
        // but not at 1600 / 8, so it scales by 4.
        const int flags = c.hint << 16;
        const Bitmap expected = freeImageLoad(cleaned, flags);
        ASSERT_NE(expected, nullptr) << c.recipe.name;
        const Bitmap own(decodeEverydayJpeg(cleaned, flags));
        ASSERT_EQ(own != nullptr, c.taken) << c.recipe.name;
        if (own) expectSameBitmap(expected.get(), own.get(), c.recipe.name);
    }
}

// Any flag besides the hint makes the decoder decline, even when a hint of 32 comes with it.
TEST(EverydayJpegDecode, FlagsOtherThanTheHintAndBrokenFilesGoToFreeImage) {
    const std::string cleaned = passJpegGate(makeJpeg({"plain", 64, 48})).cleaned;
    for (int flag : {JPEG_ACCURATE, JPEG_GREYSCALE, JPEG_CMYK, FIF_LOAD_NOPIXELS})
        EXPECT_EQ(decodeEverydayJpeg(cleaned, flag | (32 << 16)), nullptr) << flag;
    // A scan header naming a component the frame lacks stops the decoder.
    std::string broken = cleaned;
    const std::size_t sos = broken.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // `sos + 5` is the scan header's first component selector, which follows the two marker bytes,
    // the two length bytes and the component count.
    broken[sos + 5] = '\x09';
    EXPECT_EQ(decodeEverydayJpeg(broken, 0), nullptr);
    // FreeImage refuses this file too, so declining it loses no image that FreeImage could load.
    EXPECT_EQ(freeImageLoad(broken, 0), nullptr);
}

TEST(EverydayJpegDecode, ScaleForHintIsFreeImages) {
    struct {
        int width, height, hint, scale;
    } const cases[] = {{4000, 3000, 0, 1},   {4000, 3000, 2000, 2}, {4000, 3000, 2001, 1},
                       {3000, 4000, 1000, 4}, {4000, 3000, 999, 4}, {4000, 3000, 500, 8},
                       {4000, 3000, 1, 8},    {100, 100, 50, 2},     {100, 100, 51, 1}};
    // The cases follow one rule on the larger side: the scale is the largest of 2, 4 and 8 at
    // which that side still reaches the hint, and 1 otherwise or with no hint. For 4000 with hint
    // 999, 4000 / 4 = 1000 reaches it and 4000 / 8 = 500 does not, giving 4. Hint 2001 fails even
    // at 4000 / 2 = 2000, giving 1.
    for (const auto& c : cases)
        EXPECT_EQ(jpegScaleForHint(c.width, c.height, c.hint), c.scale)
            << c.width << "x" << c.height << " hint " << c.hint;
}

// Whole preparations write the same bytes with either decoder: under the
// usual limits every photo here is decoded at full size; under the small
// ones the large photo is decoded at half its size.
TEST(EverydayJpegDecode, PreparationsWriteTheSameFilesWithEitherDecoder) {
    test::TempDir dir;
    test::writeJpeg(dir.file("large.jpg"), 2400, 1800);
    test::writeJpeg(dir.file("medium.jpg"), 1000, 750);
    // Exif orientation 6 makes this photo one that preparation turns, so the turned path is
    // compared as well.
    std::string turned = test::withExifOrientation(makeJpeg({"turned", 1200, 900}), 6);
    dir.write("turned.jpg", turned);
    // The two libraries differ only in their second constructor argument, and their outputs are
    // compared byte for byte.
    FreeImageLibrary own(false, true);
    FreeImageLibrary theirs(false, false);
    const TImageLimits usual;
    const TImageLimits small{200, 60, 200, 60};
    // `made` numbers every output, so each of the six runs (two limit sets by three photos) writes
    // its own files.
    int made = 0;
    for (const TImageLimits& limits : {usual, small}) {
        for (const char* name : {"large.jpg", "medium.jpg", "turned.jpg"}) {
            const std::string source = dir.file(name);
            const std::string n = std::to_string(made++);
            ResizeImage(own, limits, source, dir.file("own" + n), dir.file("own-t" + n));
            ResizeImage(theirs, limits, source, dir.file("fi" + n), dir.file("fi-t" + n));
            const std::string what = std::string(name) + " at " + std::to_string(limits.MaxImagem);
            // Guards the comparison, because two missing outputs would read back as equal empty
            // strings.
            EXPECT_FALSE(dir.read("own" + n).empty()) << what;
            EXPECT_EQ(dir.read("own" + n), dir.read("fi" + n)) << what;
            EXPECT_EQ(dir.read("own-t" + n), dir.read("fi-t" + n)) << what;
        }
    }
}

}  // namespace
}  // namespace pelicarta
