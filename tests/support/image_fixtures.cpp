/*
 * Builds test images with FreeImage: picture() paints a 24-bit pattern, and the writers save it
 * through saveOrThrow. jpegDeclaring, gifDeclaring and withExifOrientation return file bytes whose
 * headers claim a chosen size or carry an orientation. inspect and psnr load written files back to
 * check their format, size and depth, and how close they are to another image.
 */
#include "tests/support/image_fixtures.h"

#include <FreeImage.h>

#include <cmath>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

FIBITMAP* picture(int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (bitmap == nullptr) throw std::runtime_error("allocation failed");
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        const double fy = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            const double wave =
                std::sin(fx * 23.0 + std::cos(fy * 7.0) * 3.0) * std::cos(fy * 17.0);
            // The disc is centred at (0.3, 0.6) in fractions of the size, with a radius of about
            // 0.14. Each channel stays within 0..255; for example, red 128 + 90 * wave spans
            // 38..218.
            const bool disc = (fx - 0.3) * (fx - 0.3) + (fy - 0.6) * (fy - 0.6) < 0.02;
            line[FI_RGBA_RED] = static_cast<BYTE>(disc ? 230 : 128 + 90 * wave);
            line[FI_RGBA_GREEN] = static_cast<BYTE>(40 + 180 * fx * (1 - fy));
            line[FI_RGBA_BLUE] = static_cast<BYTE>(fx + fy > 1.2 ? 30 : 200 - 150 * fy);
            // Each row is fetched with GetScanLine because FreeImage may pad a row beyond 3 *
            // width bytes.
            line += 3;
        }
    }
    return bitmap;
}

// Takes ownership of bitmap: it is unloaded whether or not the save worked, so callers must not
// use it afterwards.
void saveOrThrow(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const std::string& path, int flags) {
    const BOOL ok = FreeImage_Save(format, bitmap, path.c_str(), flags);
    FreeImage_Unload(bitmap);
    if (!ok) throw std::runtime_error("cannot write fixture " + path);
}

// Two bytes, low byte first, as GIF stores its sizes; 300 gives 0x2C, then 0x01.
std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

}  // namespace

void writeJpeg(const std::string& path, int width, int height, int quality) {
    saveOrThrow(FIF_JPEG, picture(width, height), path, quality);
}

void writeGif(const std::string& path, int width, int height) {
    FIBITMAP* rgb = picture(width, height);
    // GIF holds only palettized images, so the 24-bit picture is reduced with Wu quantization
    // before saving.
    FIBITMAP* palettized = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    FreeImage_Unload(rgb);
    saveOrThrow(FIF_GIF, palettized, path, 0);
}

void writePng(const std::string& path, int width, int height) {
    saveOrThrow(FIF_PNG, picture(width, height), path, 0);
}

std::string jpegDeclaring(int width, int height) {
    TempDir dir;
    writeJpeg(dir.file("tiny.jpg"), 8, 8, 50);
    std::string bytes = readFile(dir.file("tiny.jpg"));
    // Past the two SOF0 marker bytes come a two-byte length and one precision byte, so the height
    // sits at +5..+6 and the width at +7..+8, high byte first.
    const auto sof = bytes.find("\xFF\xC0");
    if (sof == std::string::npos) throw std::runtime_error("no SOF0");
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height & 0xFF);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

std::string gifDeclaring(int width, int height) {
    std::string gif = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // two colours
    gif += "\x21\xFE";                                  // a comment, as padding
    for (int i = 0; i < 5; ++i) gif += std::string(1, '\x96') + std::string(150, 'x');
    gif += std::string(1, '\0');
    gif += "\x2C" + le16(0) + le16(0) + le16(width) + le16(height) + std::string(1, '\0');
    gif += std::string("\x02\x02\x44\x01\x00", 5);  // LZW: clear, one pixel, end
    gif += "\x3B";
    return gif;
}

std::string withExifOrientation(const std::string& jpeg, int orientation) {
    std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                       std::string("\x12\x01\x03\0\x01\0\0\0", 8) + static_cast<char>(orientation) +
                       std::string(3, '\0') + std::string(4, '\0');
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes plus the payload and is written high byte first.
    // The block goes right after the two SOI bytes.
    const int length = static_cast<int>(payload.size()) + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + payload + jpeg.substr(2);
}

WrittenImage inspect(const std::string& path, int loadFlags) {
    WrittenImage image;
    image.format = FreeImage_GetFileType(path.c_str(), 0);
    // An unknown format or a failed load leaves size and bitsPerPixel at their defaults.
    if (image.format == FIF_UNKNOWN) return image;
    FIBITMAP* bitmap =
        FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(image.format), path.c_str(), loadFlags);
    if (bitmap == nullptr) return image;
    image.size = {static_cast<int>(FreeImage_GetWidth(bitmap)),
                  static_cast<int>(FreeImage_GetHeight(bitmap))};
    image.bitsPerPixel = static_cast<int>(FreeImage_GetBPP(bitmap));
    FreeImage_Unload(bitmap);
    return image;
}

double psnr(const std::string& pathA, const std::string& pathB) {
    FIBITMAP* a0 = FreeImage_Load(FreeImage_GetFileType(pathA.c_str(), 0), pathA.c_str(), 0);
    FIBITMAP* b0 = FreeImage_Load(FreeImage_GetFileType(pathB.c_str(), 0), pathB.c_str(), 0);
    // Both images are converted to 24 bits so that a GIF or PNG can be compared with a JPEG
    // channel by channel.
    FIBITMAP* a = FreeImage_ConvertTo24Bits(a0);
    FIBITMAP* b = FreeImage_ConvertTo24Bits(b0);
    FreeImage_Unload(a0);
    FreeImage_Unload(b0);
    const unsigned w = FreeImage_GetWidth(a);
    const unsigned h = FreeImage_GetHeight(a);
    if (w != FreeImage_GetWidth(b) || h != FreeImage_GetHeight(b)) {
        FreeImage_Unload(a);
        FreeImage_Unload(b);
        throw std::runtime_error("sizes differ");
    }
    double sum = 0;
    for (unsigned y = 0; y < h; ++y) {
        const BYTE* la = FreeImage_GetScanLine(a, static_cast<int>(y));
        const BYTE* lb = FreeImage_GetScanLine(b, static_cast<int>(y));
        // Only the 3 * w pixel bytes of each row are summed, so any row padding is ignored.
        for (unsigned i = 0; i < 3 * w; ++i) {
            const double d = static_cast<double>(la[i]) - lb[i];
            sum += d * d;
        }
    }
    FreeImage_Unload(a);
    FreeImage_Unload(b);
    const double mse = sum / (3.0 * w * h);
    // Identical images have no error and get a fixed 99 dB. Otherwise, for example, an MSE of 1
    // gives 10 * log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace pelicarta::test
