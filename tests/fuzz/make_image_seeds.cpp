// Writes the image seeds of the fuzz corpora: small JPEG and GIF files (a few
// hundred bytes), sources that declare huge sizes, Exif blocks in both byte
// orders. Run once by hand: make_fuzz_image_seeds <tests/fuzz/corpus>.
#include <cstdio>
#include <string>

#include "../support/temp_dir.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace pelicarta::test;

// Lets a fixture writer that takes only a path and two sides fill a temporary file, then returns
// that file's bytes.
std::string generated(void (*write)(const std::string&, int, int), int width, int height) {
    TempDir dir;
    write(dir.file("seed"), width, height);
    return readFile(dir.file("seed"));
}

// A separate helper because writeJpeg also takes a quality.
std::string jpeg(int width, int height, int quality) {
    TempDir dir;
    writeJpeg(dir.file("seed.jpg"), width, height, quality);
    return readFile(dir.file("seed.jpg"));
}

std::string gif(int width, int height) { return generated(writeGif, width, height); }

// Builds a bare Exif block: the little-endian one is cut from a JPEG built with the fixture, and
// the big-endian one is assembled by hand, with the orientation as its only varying byte.
std::string exifBlock(bool bigEndian, int orientation) {
    if (!bigEndian) {
        const std::string jpegWithExif =
            withExifOrientation(std::string("\xFF\xD8", 2), orientation);
        return jpegWithExif.substr(6);  // after SOI, the marker and its length
    }
    std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                       std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) +
                       static_cast<char>(orientation) + std::string(2, '\0') + std::string(4, '\0');
    return std::string("Exif\0\0", 6) + tiff;
}

}  // namespace

// Exits with 2 and a usage line unless exactly one corpus folder is given.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    // Each seed goes into the subfolder named after its fuzz target.
    const auto put = [&](const std::string& target, const std::string& name,
                         const std::string& bytes) {
        writeFile(corpus + "/" + target + "/" + name, bytes);
    };
    // Low qualities keep the JPEG seeds small.
    put("fuzz_image_prep", "landscape_16x12.jpg", jpeg(16, 12, 40));
    put("fuzz_image_prep", "upright_9x21.jpg", jpeg(9, 21, 40));
    put("fuzz_image_prep", "landscape_40x30.jpg", jpeg(40, 30, 20));
    put("fuzz_image_prep", "exif_turned_12x8.jpg", withExifOrientation(jpeg(12, 8, 40), 6));
    // A source that only declares its size, so it reaches fuzz_image_prep's declared-size check
    // (30000 by 30000 is 900,000,000 pixels) without real image data behind it.
    put("fuzz_image_prep", "declares_30000x30000.jpg", jpegDeclaring(30000, 30000));
    put("fuzz_image_prep", "landscape_12x9.gif", gif(12, 9));
    put("fuzz_image_prep", "upright_10x14.gif", gif(10, 14));
    put("fuzz_image_prep", "declares_4x4.gif", gifDeclaring(4, 4));
    put("fuzz_image_prep", "declares_20000x20000.gif", gifDeclaring(20000, 20000));
    // Neither JPEG nor GIF, so fuzz_image_prep skips the declared-size check for it.
    put("fuzz_image_prep", "not_a_photo.png", generated(writePng, 4, 4));

    put("fuzz_gif_header", "declares_4x4.gif", gifDeclaring(4, 4));
    put("fuzz_gif_header", "declares_20000x300.gif", gifDeclaring(20000, 300));
    put("fuzz_gif_header", "landscape_12x9.gif", gif(12, 9));

    put("fuzz_exif_orientation", "little_endian_6.exif", exifBlock(false, 6));
    put("fuzz_exif_orientation", "big_endian_8.exif", exifBlock(true, 8));
    // Six more bytes cut off the front of the block.
    put("fuzz_exif_orientation", "tiff_only.exif", exifBlock(false, 3).substr(6));
    return 0;
}
