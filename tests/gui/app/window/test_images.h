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

}  // namespace pelicarta::test
