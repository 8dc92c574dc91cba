// The fast way for large JPEGs against a recording library: the decoder is
// asked for a reduced size, the targets get exactly the reference sizes, and
// anything the fast way cannot take goes the reference way.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "tests/unit/transfer/image/recording_image_library.h"
#include "transfer/image/image_size_plan.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {
namespace {

using test::RecordingImageLibrary;
using Calls = std::vector<std::string>;

// Returns the first call that starts with "load(" (rfind at position 0 is a prefix test), or an
// empty string when nothing was loaded, which matches no expected load.
std::string firstLoad(const Calls& calls) {
    for (const auto& call : calls)
        if (call.rfind("load(", 0) == 0) return call;
    return "";
}

// Header and pixels report the same size, so the fast way's check that the decode matches the
// header passes unless a test changes one of them.
RecordingImageLibrary jpegOf(ImageSize size) {
    RecordingImageLibrary library;
    library.fileSize = size;
    library.declaredSize = size;
    return library;
}

TEST(FastJpeg, LargeJpegIsDecodedReducedAndRescaledToTheReferenceSizes) {
    // Reduction 2 keeps 2000 x 1500, four times the 500 x 375 photo; the hint 2000 asks for it
    // (reduction 4 would keep only twice the photo). A thumbnail at most half the photo is
    // rescaled from the photo, a larger one from the decode.
    struct Case {
        int thumbLimit;
        std::string thumbnailCall;
    };
    // 141 is no more than 250, half the 500-wide photo, so the thumbnail comes from bitmap #2; 300
    // is more, so it comes from the decode #1.
    const Case cases[] = {
        {141, "rescale(#2,141,106,2)=#3"},
        {300, "rescale(#1,300,225,2)=#3"},
    };
    for (const Case& c : cases) {
        RecordingImageLibrary library = jpegOf({4000, 3000});
        TImageLimits limits;
        // Only the thumbnail limits change; the photo stays at the default, which the expected
        // rescale to 500 by 375 shows.
        limits.MaxThumb = limits.MaxThumbH = c.thumbLimit;
        ResizeImage(library, limits, "src", "photo", "thumb");
        // The whole call order is fixed: three header checks, a single hinted load, rescales, both
        // saves, then one unload for each of the three bitmaps.
        const Calls expected{"getFileType(src)",
                             "readDeclaredSize(2,src)",
                             "isCmykJpeg(src)",
                             "load(2,src," + std::to_string(8 | (2000 << 16)) + ")",
                             "clearOrientation(#1)",
                             "rescale(#1,500,375,2)=#2",
                             c.thumbnailCall,
                             "save(2,#2,photo,80)",
                             "save(2,#3,thumb,85)",
                             "unload(#1)",
                             "unload(#2)",
                             "unload(#3)"};
        EXPECT_EQ(library.calls, expected) << "thumbnail limit " << c.thumbLimit;
    }
}

TEST(FastJpeg, DecoderIgnoringTheHintGoesOnWithTheFullBitmap) {
    RecordingImageLibrary library = jpegOf({4000, 3000});
    // The library returns the full 4000 by 3000 bitmap although the hint was passed.
    library.honourSizeHint = false;
    ResizeImage(library, TImageLimits{}, "src", "photo", "thumb");
    // Same hinted load as before, but with an unreduced bitmap the photo and thumbnail are both
    // made by makeThumbnail from #1 instead of rescale.
    const Calls expected{"getFileType(src)",
                         "readDeclaredSize(2,src)",
                         "isCmykJpeg(src)",
                         "load(2,src," + std::to_string(8 | (2000 << 16)) + ")",
                         "clearOrientation(#1)",
                         "makeThumbnail(#1,500,false)=#2",
                         "makeThumbnail(#1,141,true)=#3",
                         "save(2,#2,photo,80)",
                         "save(2,#3,thumb,85)",
                         "unload(#1)",
                         "unload(#2)",
                         "unload(#3)"};
    EXPECT_EQ(library.calls, expected);
}

TEST(FastJpeg, UnexpectedDecodeIsDroppedAndTheSourceDecodedInFull) {
    struct Case {
        const char* name;
        ImageSize stored;
        int bitsPerPixel;
    };
    // A header that does not match the pixels, and a depth other than RGB or grey.
    for (const Case& c : {Case{"size", {4100, 3000}, 24}, Case{"depth", {4000, 3000}, 32}}) {
        RecordingImageLibrary library = jpegOf({4000, 3000});
        // Only the pixel size or depth changes here; the declared size stays 4000 by 3000 from
        // jpegOf.
        library.fileSize = c.stored;
        library.fileBitsPerPixel = c.bitsPerPixel;
        ResizeImage(library, TImageLimits{}, "src", "photo", "thumb");
        // Calls 0 to 4 match the fast path up to clearOrientation; then the reduced bitmap is
        // unloaded and the source loaded again without a hint.
        EXPECT_EQ(library.calls[5], "unload(#1)") << c.name;
        EXPECT_EQ(library.calls[6], "load(2,src,8)") << c.name;
        // Every load, the dropped one included, is matched by an unload.
        EXPECT_EQ(library.liveBitmaps(), 0);
        // Both photo and thumbnail are still written after the fallback.
        EXPECT_EQ(library.saved.size(), 2u);
    }
}

TEST(FastJpeg, SourcesTheFastWayCannotTakeGoTheReferenceWay) {
    struct Case {
        const char* name;
        int format;
        ImageSize size;
        std::optional<ImageSize> declared;
        TImageLimits limits;
        bool cmyk = false;
    };
    // Only the width limit of the thumbnail is zero; the height limit keeps its default.
    TImageLimits zeroThumb;
    zeroThumb.MaxThumb = 0;
    // In order: a source already within the photo limits, one under twice the photo, a GIF, a JPEG
    // whose declared size cannot be read, and a CMYK JPEG.
    const Case cases[] = {
        {"fitting", ImageLibrary::kFormatJpeg, {400, 300}, ImageSize{400, 300}, TImageLimits{}},
        {"below twice the photo",
         ImageLibrary::kFormatJpeg,
         {800, 600},
         ImageSize{800, 600},
         TImageLimits{}},
        {"gif", ImageLibrary::kFormatGif, {4000, 3000}, ImageSize{4000, 3000}, TImageLimits{}},
        {"header unread", ImageLibrary::kFormatJpeg, {4000, 3000}, std::nullopt, TImageLimits{}},
        {"cmyk",
         ImageLibrary::kFormatJpeg,
         {4000, 3000},
         ImageSize{4000, 3000},
         TImageLimits{},
         true},
    };
    for (const Case& c : cases) {
        RecordingImageLibrary library;
        library.fileType = c.format;
        library.fileSize = c.size;
        library.declaredSize = c.declared;
        library.cmyk = c.cmyk;
        ResizeImage(library, c.limits, "src", "photo", "thumb");
        // The first load must carry no size hint: "8" for a JPEG and "0" for other formats, as on
        // the reference way.
        EXPECT_EQ(firstLoad(library.calls),
                  "load(" + std::to_string(c.format) + ",src," +
                      (c.format == ImageLibrary::kFormatJpeg ? "8" : "0") + ")")
            << c.name;
        EXPECT_EQ(library.liveBitmaps(), 0);
    }
    RecordingImageLibrary library = jpegOf({4000, 3000});
    // A zero thumbnail limit makes ResizeImage raise Error, and the check below shows no bitmap
    // outlives the raise.
    EXPECT_THROW(ResizeImage(library, zeroThumb, "src", "photo", "thumb"), Error);
    EXPECT_EQ(library.liveBitmaps(), 0);
}

TEST(FastJpeg, SameSizesAsTheReferenceOverASweepOfSourcesAndLimits) {
    TImageLimits wide;
    wide.MaxImagem = 800;
    wide.MaxImagemH = 600;
    wide.MaxThumb = 160;
    wide.MaxThumbH = 120;
    TImageLimits tall;
    tall.MaxImagem = 400;
    tall.MaxImagemH = 700;
    tall.MaxThumb = 90;
    tall.MaxThumbH = 150;
    int fast = 0;
    // 13 widths (100 to 5944) times 10 heights (100 to 5617) times 3 limit sets gives 390 sources.
    for (const TImageLimits& limits : {TImageLimits{}, wide, tall}) {
        for (int w = 100; w <= 6000; w += 487) {
            for (int h = 100; h <= 6000; h += 613) {
                RecordingImageLibrary reference = jpegOf({w, h});
                resizeImageFaithful(reference, limits, "src", "photo", "thumb");
                RecordingImageLibrary quick = jpegOf({w, h});
                ResizeImage(quick, limits, "src", "photo", "thumb");
                // Comparing the saved records checks that both ways write the same sizes for every
                // file.
                EXPECT_EQ(quick.saved, reference.saved) << w << "x" << h;
                // Any first load other than the plain full load counts as the fast way.
                fast += firstLoad(quick.calls) != "load(2,src,8)";
            }
        }
    }
    EXPECT_GE(fast, 160);  // what of the sweep is at least eight times the photo on both sides
}

}  // namespace
}  // namespace pelicarta
