#pragma once
// Picture files for the preview tests.
#include <cstddef>
#include <string>

namespace pelicarta::test {

// Writes a width x height picture in `format` ("JPG", "GIF"); when `padTo` is
// larger than the encoded file, bytes are added after the end of the picture
// (decoders stop at its end) so the file has exactly that size.
void writePicture(const std::string& path, int width, int height, const char* format,
                  std::size_t padTo = 0);

// A width x height picture of one colour (0xRRGGBB), padded as writePicture.
void writeSolidPicture(const std::string& path, int width, int height, const char* format,
                       unsigned rgb, std::size_t padTo = 0);

// A JPEG as stored: dark on one half (the left or the top), light on the
// other; with an Exif block that gives `orientation` (2 to 8) when it is not 1.
enum class DarkHalf { Left, Top };
void writeHalvesJpeg(const std::string& path, int width, int height, DarkHalf dark,
                     int orientation = 1);

}  // namespace pelicarta::test
