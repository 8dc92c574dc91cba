// ResizeImage on the real FreeImage, with files the tests make themselves.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/errors.h"
#include "platform/freeimage/exif_orientation.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/freeimage/gif_header.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/image/image_limits.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {
namespace {

using test::inspect;
using test::TempDir;

using test::limitsOf;

// Each test writes its sources into a fresh temporary directory and prepares them with the real
// library into two fixed output names.
class FreeImageResize : public ::testing::Test {
protected:
    void prepare(const std::string& source, const TImageLimits& limits = TImageLimits{}) {
        ResizeImage(library, limits, source, photo(), thumb());
    }
    std::string photo() const { return dir.file("photo.out"); }
    std::string thumb() const { return dir.file("thumb.out"); }
    // True only if neither output exists, which is how the tests show that a refused source leaves
    // no files behind.
    bool nothingWritten() const { return !dir.exists("photo.out") && !dir.exists("thumb.out"); }

    FreeImageLibrary library;
    TempDir dir;
};

TEST_F(FreeImageResize, SizesOfThePreparedJpegFiles) {
    struct Case {
        TImageLimits limits;
        ImageSize source;
        ImageSize photo;
        ImageSize thumbnail;
    };
    // Among the cases, an 80 by 60 source under a 100-wide photo limit gives a 113 by 85
    // thumbnail, larger than the source itself.
    const Case cases[] = {
        {TImageLimits{}, {2000, 1500}, {500, 375}, {141, 106}},
        {TImageLimits{}, {1200, 1600}, {375, 500}, {106, 141}},
        {TImageLimits{}, {400, 300}, {400, 300}, {141, 106}},
        {TImageLimits{}, {500, 300}, {500, 300}, {141, 85}},
        {limitsOf(640, 480, 141, 141), {600, 480}, {600, 480}, {141, 113}},
        {limitsOf(400, 500, 141, 141), {400, 450}, {400, 450}, {125, 141}},
        {limitsOf(500, 500, 150, 100), {300, 400}, {300, 400}, {75, 100}},
        {limitsOf(100, 500, 141, 141), {80, 60}, {80, 60}, {113, 85}},
    };
    // All cases reuse the same source and output names, each overwriting the previous case's
    // files.
    for (const Case& c : cases) {
        const std::string source = dir.file("source.jpg");
        test::writeJpeg(source, c.source.width, c.source.height);
        prepare(source, c.limits);
        const auto writtenPhoto = inspect(photo());
        const auto writtenThumb = inspect(thumb());
        EXPECT_EQ(writtenPhoto.format, ImageLibrary::kFormatJpeg);
        EXPECT_EQ(writtenPhoto.size, c.photo) << c.source.width << "x" << c.source.height;
        EXPECT_EQ(writtenThumb.format, ImageLibrary::kFormatJpeg);
        EXPECT_EQ(writtenThumb.size, c.thumbnail) << c.source.width << "x" << c.source.height;
    }
}

TEST_F(FreeImageResize, GifSourceGivesGifPhotoAndThumbnail) {
    for (const ImageSize size : {ImageSize{800, 600}, ImageSize{300, 200}}) {
        const std::string source = dir.file("source.gif");
        test::writeGif(source, size.width, size.height);
        prepare(source);
        const auto writtenPhoto = inspect(photo());
        const auto writtenThumb = inspect(thumb());
        EXPECT_EQ(writtenPhoto.format, ImageLibrary::kFormatGif);
        EXPECT_EQ(writtenPhoto.bitsPerPixel, 8);
        EXPECT_EQ(writtenThumb.format, ImageLibrary::kFormatGif);
        EXPECT_EQ(writtenThumb.bitsPerPixel, 8);
        // 800 by 600 is over the default photo width and shrinks to 500 by 375; 300 by 200 stays
        // as it is.
        EXPECT_EQ(writtenPhoto.size, size.width > 500 ? (ImageSize{500, 375}) : size);
        // The thumbnail keeps the aspect: 200 times 141 over 300 gives 94.
        EXPECT_EQ(writtenThumb.size,
                  size.width > 500 ? (ImageSize{141, 106}) : (ImageSize{141, 94}));
    }
}

TEST_F(FreeImageResize, PngUnderAJpegNameAndEmptyFileWriteNothingAndRaiseNothing) {
    test::writePng(dir.file("photo.jpg"), 64, 48);
    dir.write("empty.jpg", "");
    // An unknown format, an empty file and a missing path are all quietly skipped, with no error
    // and no output.
    for (const char* name : {"photo.jpg", "empty.jpg", "missing.jpg"}) {
        EXPECT_NO_THROW(prepare(dir.file(name))) << name;
        EXPECT_TRUE(nothingWritten()) << name;
    }
}

TEST_F(FreeImageResize, JpegCutInsideItsHeadersRaises) {
    test::writeJpeg(dir.file("whole.jpg"), 640, 480);
    // Keeping only the first 200 bytes ends the file before its headers are complete.
    dir.write("cut.jpg", dir.read("whole.jpg").substr(0, 200));
    EXPECT_THROW(prepare(dir.file("cut.jpg")), Error);
    EXPECT_TRUE(nothingWritten());
}

TEST_F(FreeImageResize, JpegCutInsideItsPixelsIsPreparedFromWhatDecodes) {
    test::writeJpeg(dir.file("whole.jpg"), 640, 480);
    const std::string whole = dir.read("whole.jpg");
    // Half the file keeps the headers and part of the compressed data.
    dir.write("cut.jpg", whole.substr(0, whole.size() / 2));
    prepare(dir.file("cut.jpg"));
    // The photo still comes out at the full 500 by 375, made from whatever part of the image
    // decodes.
    EXPECT_EQ(inspect(photo()).size, (ImageSize{500, 375}));
    EXPECT_EQ(inspect(thumb()).size, (ImageSize{141, 106}));
}

TEST_F(FreeImageResize, SourcesDeclaringHugeSizesAreRefusedBeforeDecoding) {
    // Tiny files that declare huge sizes, so a refusal cannot come from the file's length, only
    // from the declared size.
    const std::string jpeg = test::jpegDeclaring(12000, 12000);
    const std::string gif = test::gifDeclaring(65535, 65535);
    EXPECT_LT(jpeg.size(), 1000u);
    EXPECT_LT(gif.size(), 1000u);
    dir.write("huge.jpg", jpeg);
    dir.write("huge.gif", gif);
    for (const char* name : {"huge.jpg", "huge.gif"}) {
        try {
            prepare(dir.file(name));
            // Reached only if prepare returned normally.
            ADD_FAILURE() << name << ": no error";
        } catch (const Error& e) {
            // The message must contain this fixed fragment, telling this refusal apart from other
            // Errors.
            EXPECT_NE(std::string(e.what()).find("grande demais"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(nothingWritten()) << name;
    }
}

TEST_F(FreeImageResize, TurnedCameraGivesUprightFilesThatViewersDoNotTurnAgain) {
    // 800 x 600 is decoded in full; 2400 x 1800 at half size by the fast way.
    for (const ImageSize stored : {ImageSize{800, 600}, ImageSize{2400, 1800}}) {
        // The same stored pixels are tagged 6 and then 8; both tags swap width and height.
        test::writeJpeg(dir.file("plain.jpg"), stored.width, stored.height);
        for (int orientation : {6, 8}) {
            dir.write("turned.jpg", test::withExifOrientation(dir.read("plain.jpg"), orientation));
            // The declared size already reports the turned size, height first.
            EXPECT_EQ(library.readDeclaredSize(ImageLibrary::kFormatJpeg, dir.file("turned.jpg")),
                      (ImageSize{stored.height, stored.width}));
            prepare(dir.file("turned.jpg"));
            // Loading with the rotation on shows what a viewer that honours the tag shows.
            EXPECT_EQ(inspect(photo(), ImageLibrary::kJpegExifRotate).size, (ImageSize{375, 500}));
            EXPECT_EQ(inspect(thumb(), ImageLibrary::kJpegExifRotate).size, (ImageSize{106, 141}));
            // Loading without rotation gives the same upright size, so the files carry the upright
            // pixels and a viewer that honours the tag turns nothing further.
            EXPECT_EQ(inspect(photo()).size, (ImageSize{375, 500}));
        }
    }
}

TEST_F(FreeImageResize, DamagedFilesFoundByFuzzingAreRefusedByTheGateNotCrashTheLibrary) {
    // Found by fuzzing: an Exif block of 34 bytes whose IFD0 claims 315 entries
    // (which crashed FreeImage's Exif reader), in files cut short in their headers.
    const std::string corpus = test::sourceDir() + "/tests/fuzz/corpus/fuzz_image_prep/";
    // Both files are read from the fuzz corpus checked in under the source directory.
    for (const char* name : {"damaged_exif_ifd0_count_a.jpg", "damaged_exif_ifd0_count_b.jpg"}) {
        const std::string source = corpus + name;
        // An empty or missing file writes nothing and raises nothing, so without this check the
        // test would fail on the missing error instead of naming the path.
        ASSERT_FALSE(test::readFile(source).empty()) << source;
        try {
            prepare(source);
            ADD_FAILURE() << name << ": no error";
        } catch (const Error& e) {
            // The exact message, not just any Error.
            EXPECT_STREQ(e.what(), "Arquivo JPEG danificado");
        }
        EXPECT_TRUE(nothingWritten()) << name;
        // Each library entry point also refuses on its own: load raises, the declared size is
        // empty and the CMYK check answers false.
        EXPECT_THROW(library.load(ImageLibrary::kFormatJpeg, source, 0), Error) << name;
        EXPECT_FALSE(library.readDeclaredSize(ImageLibrary::kFormatJpeg, source).has_value())
            << name;
        EXPECT_FALSE(library.isCmykJpeg(source)) << name;
    }
}

// An Exif block with an ordinary orientation tag passes the same gate as the damaged files and
// prepares as usual.
TEST_F(FreeImageResize, SoundExifBlockStillPrepares) {
    test::writeJpeg(dir.file("plain.jpg"), 640, 480);
    dir.write("tagged.jpg", test::withExifOrientation(dir.read("plain.jpg"), 1));
    prepare(dir.file("tagged.jpg"));
    EXPECT_EQ(inspect(photo()).size, (ImageSize{500, 375}));
    EXPECT_EQ(inspect(thumb()).size, (ImageSize{141, 106}));
}

TEST(GifDeclaredSize, ReadsTheLargerOfScreenAndFirstFrame) {
    std::string gif = test::gifDeclaring(100, 50);
    // Past a global colour table and a comment, a frame wider than the screen.
    const auto frame = gif.find('\x2C');
    // Writes 300 as a little-endian 16-bit value into the frame's width field.
    gif[frame + 5] = static_cast<char>(300 & 0xFF);
    gif[frame + 6] = static_cast<char>(300 >> 8);
    std::istringstream in(gif);
    EXPECT_EQ(readGifDeclaredSize(in), (ImageSize{300, 50}));

    // Input without the GIF signature yields no size.
    std::istringstream notGif("PNG....");
    EXPECT_FALSE(readGifDeclaredSize(notGif).has_value());
    // Only the header and logical screen descriptor: with no frame, the screen size alone is
    // reported.
    std::istringstream screenOnly(gif.substr(0, 13));
    EXPECT_EQ(readGifDeclaredSize(screenOnly), (ImageSize{100, 50}));
}

TEST(ExifOrientation, SetsTheEntryToUprightInBothByteOrders) {
    // The same orientation entry built in little-endian and big-endian layout, each starting with
    // the value 6.
    std::string little =
        std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    ASSERT_TRUE(setExifOrientationUpright(little));
    EXPECT_EQ(little[6 + 8 + 2 + 8], 1);
    std::string big =
        std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0", 26);
    ASSERT_TRUE(setExifOrientationUpright(big));
    EXPECT_EQ(big[8 + 2 + 8], 0);
    EXPECT_EQ(big[8 + 2 + 9], 1);
    // Cut to 20 bytes, the entry no longer fits and the function reports false.
    std::string cut = little.substr(0, 20);
    EXPECT_FALSE(setExifOrientationUpright(cut));
}

}  // namespace
}  // namespace pelicarta
