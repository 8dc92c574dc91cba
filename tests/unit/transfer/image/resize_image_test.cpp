// ResizeImage against a recording library: which calls, with which sizes,
// filters and flags, in which order, and that every bitmap is released.
#include "transfer/image/resize_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/errors.h"
#include "tests/unit/transfer/image/image_limits.h"
#include "tests/unit/transfer/image/recording_image_library.h"
#include "transfer/image/image_size_rules.h"

namespace pelicarta {
namespace {

using test::RecordingImageLibrary;
using Calls = std::vector<std::string>;

constexpr int kJpeg = ImageLibrary::kFormatJpeg;
constexpr int kGif = ImageLibrary::kFormatGif;

using test::limitsOf;

// Keeps only the calls that start with makeThumbnail or rescale and drops the "=#n" result, so the
// expected lists do not depend on result numbering. For example, "makeThumbnail(#1,500,false)=#2"
// becomes "makeThumbnail(#1,500,false)".
Calls reductions(const Calls& calls) {
    Calls out;
    for (const auto& call : calls) {
        if (call.rfind("makeThumbnail", 0) != 0 && call.rfind("rescale", 0) != 0) continue;
        out.push_back(call.substr(0, call.find('=')));
    }
    return out;
}

// The paths "src", "photo" and "thumb" are the names the expected logs use and the keys of
// `saved`.
void run(RecordingImageLibrary& library, const TImageLimits& limits) {
    resizeImageFaithful(library, limits, "src", "photo", "thumb");
}

// The default fake is a 2000x1500 24-bit JPEG. Its load flags of 8 carry no hint above bit 15, so
// the loaded size is the full source size.
TEST(ResizeImage, LargeJpegMakesBothThumbnailsFromTheUprightSourceAndSavesWithQualities) {
    RecordingImageLibrary library;
    run(library, TImageLimits{});
    // The orientation is cleared before either thumbnail is made. The photo is reduced to 500
    // without conversion and the thumbnail to 141 with it. Each save passes 80 or 85 as its flags,
    // and every bitmap is unloaded after both saves.
    const Calls expected{"getFileType(src)",
                         "readDeclaredSize(2,src)",
                         "load(2,src,8)",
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

TEST(ResizeImage, GifIsLoadedWithoutFlagsReducedTo8BitsAndSavedWithFlags0) {
    RecordingImageLibrary library;
    library.fileType = kGif;
    library.fileBitsPerPixel = 8;
    run(library, TImageLimits{});
    // No clearOrientation appears for GIF. Each 24-bit thumbnail is quantized and then unloaded at
    // once, before any save.
    const Calls expected{"getFileType(src)",
                         "readDeclaredSize(25,src)",
                         "load(25,src,0)",
                         "makeThumbnail(#1,500,false)=#2",
                         "makeThumbnail(#1,141,true)=#3",
                         "quantizeTo8Bits(#2)=#4",
                         "unload(#2)",
                         "quantizeTo8Bits(#3)=#5",
                         "unload(#3)",
                         "save(25,#4,photo,0)",
                         "save(25,#5,thumb,0)",
                         "unload(#1)",
                         "unload(#4)",
                         "unload(#5)"};
    EXPECT_EQ(library.calls, expected);
    // Two recorded saves also show that both saved bitmaps were 8-bit.
    EXPECT_EQ(library.saved.size(),
              2u);  // the fake refuses GIF saves of non-8-bit bitmaps, as the library does
}

// At 100x80 the photo comes from rescale, which the fake always makes 24-bit. The 141 thumbnail
// counts as a copy and keeps 8 bits, so only the photo needs quantizing.
TEST(ResizeImage, SmallGifThumbnailThatIsACopyStaysAsItIs) {
    RecordingImageLibrary library;
    library.fileType = kGif;
    library.fileSize = {100, 80};
    library.fileBitsPerPixel = 8;
    run(library, TImageLimits{});
    EXPECT_EQ(
        std::count_if(library.calls.begin(), library.calls.end(),
                      [](const std::string& c) { return c.rfind("quantizeTo8Bits", 0) == 0; }),
        1);  // only the rescaled photo
    EXPECT_EQ(library.saved["photo"], (ImageSize{100, 80}));
    EXPECT_EQ(library.saved["thumb"], (ImageSize{100, 80}));
}

// reductions holds the calls as `reductions` trims them, and photo and thumbnail are the sizes
// recorded in `saved`.
struct SizeCase {
    const char* name;
    TImageLimits limits;
    ImageSize source;
    Calls reductions;
    ImageSize photo;
    ImageSize thumbnail;
};

class ResizeImageSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResizeImageSizes, ReductionsAndWrittenSizes) {
    const SizeCase& c = GetParam();
    // Each case runs for both JPEG and GIF, and the sizes and reductions must agree across the
    // two.
    for (int format : {kJpeg, kGif}) {
        RecordingImageLibrary library;
        library.fileType = format;
        library.fileSize = c.source;
        run(library, c.limits);
        EXPECT_EQ(reductions(library.calls), c.reductions) << "format " << format;
        EXPECT_EQ(library.saved["photo"], c.photo) << "format " << format;
        EXPECT_EQ(library.saved["thumb"], c.thumbnail) << "format " << format;
        // Every bitmap must be released, and none unloaded twice or without being alive.
        EXPECT_EQ(library.liveBitmaps(), 0);
        EXPECT_EQ(library.badUnloads, 0);
    }
}

const TImageLimits kDefault = limitsOf(500, 500, 141, 141);

// For example, FittingThumbnailByRescale scales 80x60 by 141/100: 112.8 rounds to 113 and 84.6 to
// 85. HeightOverOnly scales 400x900 by 500/900, giving 222.2, which rounds to 222. In
// FittingThumbnailReplacedOnce the 150 thumbnail is redone at 100, giving 75x100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeImageSizes,
    ::testing::Values(
        SizeCase{"Landscape2000x1500",
                 kDefault,
                 {2000, 1500},
                 {"makeThumbnail(#1,500,false)", "makeThumbnail(#1,141,true)"},
                 {500, 375},
                 {141, 106}},
        SizeCase{"Upright1200x1600",
                 kDefault,
                 {1200, 1600},
                 {"makeThumbnail(#1,500,false)", "makeThumbnail(#1,141,true)"},
                 {375, 500},
                 {106, 141}},
        SizeCase{"HeightOverOnly",
                 kDefault,
                 {400, 900},
                 {"makeThumbnail(#1,500,false)", "makeThumbnail(#1,141,true)"},
                 {222, 500},
                 {63, 141}},
        // 1001 x 0.5 = 500.5 goes to the even 500; 1003 x 0.5 = 501.5 to 502.
        SizeCase{"HalfGoesToEvenDown",
                 limitsOf(2000, 500, 141, 141),
                 {1001, 1000},
                 {"makeThumbnail(#1,500,false)", "makeThumbnail(#1,141,true)"},
                 {500, 500},
                 {141, 141}},
        SizeCase{"HalfGoesToEvenUp",
                 limitsOf(2000, 500, 141, 141),
                 {1003, 1000},
                 {"makeThumbnail(#1,502,false)", "makeThumbnail(#1,141,true)"},
                 {502, 500},
                 {141, 141}},
        SizeCase{"Fitting400x300",
                 kDefault,
                 {400, 300},
                 {"rescale(#1,400,300,3)", "makeThumbnail(#1,141,true)"},
                 {400, 300},
                 {141, 106}},
        SizeCase{"FittingWidthAtLimit",
                 kDefault,
                 {500, 300},
                 {"rescale(#1,500,300,3)", "makeThumbnail(#1,141,true)"},
                 {500, 300},
                 {141, 85}},
        // The shorter side meeting its limit keeps the source's size (not 640 x 480, 400 x 500).
        SizeCase{"FittingShorterSideAtLimitLandscape",
                 limitsOf(640, 480, 141, 141),
                 {600, 480},
                 {"rescale(#1,600,480,3)", "makeThumbnail(#1,141,true)"},
                 {600, 480},
                 {141, 113}},
        SizeCase{"FittingShorterSideAtLimitUpright",
                 limitsOf(400, 500, 141, 141),
                 {400, 450},
                 {"rescale(#1,400,450,3)", "makeThumbnail(#1,141,true)"},
                 {400, 450},
                 {125, 141}},
        SizeCase{"FittingSquareAtLimit",
                 kDefault,
                 {500, 500},
                 {"rescale(#1,500,500,3)", "makeThumbnail(#1,141,true)"},
                 {500, 500},
                 {141, 141}},
        SizeCase{
            "FittingThumbnailReplacedOnce",
            limitsOf(500, 500, 150, 100),
            {300, 400},
            {"rescale(#1,300,400,3)", "makeThumbnail(#1,150,true)", "makeThumbnail(#1,100,true)"},
            {300, 400},
            {75, 100}},
        // Thumbnail limit above the photo limit: scaled by 141/100 on both sides (not 141 x 85).
        SizeCase{"FittingThumbnailByRescale",
                 limitsOf(100, 500, 141, 141),
                 {80, 60},
                 {"rescale(#1,80,60,3)", "rescale(#1,113,85,3)"},
                 {80, 60},
                 {113, 85}},
        SizeCase{"FittingSmallerThanThumbnail",
                 kDefault,
                 {100, 80},
                 {"rescale(#1,100,80,3)", "makeThumbnail(#1,141,true)"},
                 {100, 80},
                 {100, 80}}),
    [](const auto& info) { return std::string(info.param.name); });

// One library serves all three formats, so the log is cleared before each run; only the file-type
// query may appear.
TEST(ResizeImage, SourceOfAnotherFormatWritesNothingAndRaisesNothing) {
    RecordingImageLibrary library;
    for (int format : {ImageLibrary::kFormatUnknown, 13 /* PNG */, 0 /* BMP */}) {
        library.calls.clear();
        library.fileType = format;
        EXPECT_NO_THROW(run(library, TImageLimits{}));
        EXPECT_EQ(library.calls, Calls{"getFileType(src)"});
    }
    EXPECT_TRUE(library.saved.empty());
}

TEST(ResizeImage, RecognisedSourceThatDecodesToNothingRaises) {
    RecordingImageLibrary library;
    library.loadFails = true;
    EXPECT_THROW(run(library, TImageLimits{}), Error);
    EXPECT_TRUE(library.saved.empty());
    EXPECT_EQ(library.liveBitmaps(), 0);
}

// The memory limit is checked on the header size, so the log must stop before load, and the
// message must name the declared size.
TEST(ResizeImage, DeclaredSizeAboveTheMemoryLimitIsRefusedBeforeDecoding) {
    RecordingImageLibrary library;
    library.declaredSize = ImageSize{12000, 12000};
    try {
        run(library, TImageLimits{});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("12000 x 12000"), std::string::npos) << e.what();
    }
    EXPECT_EQ(library.calls, (Calls{"getFileType(src)", "readDeclaredSize(2,src)"}));
}

// 8192x16384 equals kMaxSourcePixels exactly, so a size at the limit passes; an unreadable header,
// given as an empty optional, also proceeds to decoding.
TEST(ResizeImage, DeclaredSizeAtTheMemoryLimitOrUnreadableIsDecoded) {
    for (const auto& declared :
         {std::optional<ImageSize>{ImageSize{8192, 16384}}, std::optional<ImageSize>{}}) {
        RecordingImageLibrary library;
        library.declaredSize = declared;
        EXPECT_NO_THROW(run(library, TImageLimits{}));
        EXPECT_EQ(library.saved.size(), 2u);
    }
    EXPECT_EQ(std::int64_t{8192} * 16384, kMaxSourcePixels);
}

TEST(ResizeImage, EveryFailedReductionRaisesAndReleasesEveryBitmap) {
    struct Setup {
        int format;
        ImageSize size;
        TImageLimits limits;
        int reductions;
    };
    // The reduction counts follow the expected call lists. A large JPEG makes two thumbnails; a
    // large GIF adds two quantizations, giving 4; the 300x400 JPEG does a rescale and two
    // thumbnails, giving 3; the 80x60 GIF does two rescales and two quantizations, giving 4.
    const Setup setups[] = {{kJpeg, {2000, 1500}, kDefault, 2},
                            {kGif, {2000, 1500}, kDefault, 4},
                            {kJpeg, {300, 400}, limitsOf(500, 500, 150, 100), 3},
                            {kGif, {80, 60}, limitsOf(100, 500, 141, 141), 4}};
    for (const Setup& setup : setups) {
        // Each reduction is failed in turn, and every failure must raise, save nothing and leave
        // no bitmap alive.
        for (int failing = 1; failing <= setup.reductions; ++failing) {
            RecordingImageLibrary library;
            library.fileType = setup.format;
            library.fileSize = setup.size;
            library.failReductionNumber = failing;
            EXPECT_THROW(resizeImageFaithful(library, setup.limits, "src", "photo", "thumb"), Error)
                << setup.format << " reduction " << failing;
            EXPECT_TRUE(library.saved.empty());
            EXPECT_EQ(library.liveBitmaps(), 0);
            EXPECT_EQ(library.badUnloads, 0);
        }
    }
}

TEST(ResizeImage, LimitOfZeroRaisesInsteadOfWritingNothing) {
    RecordingImageLibrary library;
    EXPECT_THROW(run(library, limitsOf(0, 500, 141, 141)), Error);
    EXPECT_EQ(library.liveBitmaps(), 0);
}

TEST(ResizeImage, RepeatedPassOfTheLargeImageProcedureEnds) {
    RecordingImageLibrary library;
    // Each photo thumbnail comes out one pixel over the limit, so the large-image pass keeps
    // repeating until its pass cap stops it.
    library.thumbnailGrowth = 1;  // never within the limits
    run(library, TImageLimits{});
    const auto photos =
        std::count_if(library.calls.begin(), library.calls.end(), [](const std::string& c) {
            // Only photo thumbnails are counted: they are the makeThumbnail calls with convert
            // false.
            return c.rfind("makeThumbnail", 0) == 0 && c.find(",false)") != std::string::npos;
        });
    EXPECT_GE(photos, 2);
    EXPECT_LE(photos, kMaxLargeImagePasses);
    EXPECT_EQ(library.saved.size(), 2u);
    EXPECT_EQ(library.liveBitmaps(), 0);
    EXPECT_EQ(library.badUnloads, 0);
}

// Ties go to the even integer (0.5 to 0, 2.5 to 2), and values beyond int clamp to INT_MAX.
TEST(ImageSizeRules, NearestRoundsHalvesToEvenInExtendedPrecision) {
    EXPECT_EQ(imageNearest(0.5L), 0);
    EXPECT_EQ(imageNearest(1.5L), 2);
    EXPECT_EQ(imageNearest(2.5L), 2);
    EXPECT_EQ(imageNearest(84.6L), 85);
    EXPECT_EQ(imageNearest(1e30L), std::numeric_limits<int>::max());
    // 141/2000 x 2000 is exact in extended precision.
    EXPECT_EQ(imageNearest(imageRatio(141, 2000) * 2000), 141);
    // This checks that ImageRatio has at least 80 bits, the extended precision the 141/2000 case
    // above needs.
    EXPECT_EQ(sizeof(ImageRatio) * 8 >= 80, true);
}

}  // namespace
}  // namespace pelicarta
