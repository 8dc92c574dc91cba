#pragma once
// Photo files made by the tests themselves, with FreeImage directly.
#include <string>

#include "platform/image_library.h"

namespace pelicarta::test {

// A smooth, photo-like picture (gradients, waves, a few hard edges) of any size.
void writeJpeg(const std::string& path, int width, int height, int quality = 90);
void writeGif(const std::string& path, int width, int height);
void writePng(const std::string& path, int width, int height);
// A tiny JPEG whose frame header claims width x height.
std::string jpegDeclaring(int width, int height);
// A small GIF whose logical screen and first frame claim width x height.
std::string gifDeclaring(int width, int height);
// An APP1 Exif block with only an orientation entry, put after SOI.
std::string withExifOrientation(const std::string& jpeg, int orientation);

// Size, bits per pixel and format of a written file; width 0 when unreadable.
struct WrittenImage {
    int format = ImageLibrary::kFormatUnknown;
    ImageSize size;
    int bitsPerPixel = 0;
};
WrittenImage inspect(const std::string& path, int loadFlags = 0);

// PSNR over the RGB channels of two images of the same size, in dB.
double psnr(const std::string& pathA, const std::string& pathB);

}  // namespace pelicarta::test
