/*
 * Tests a file's first six bytes against the JPEG and GIF signatures, after stat has sorted out
 * missing and non-regular paths.
 */
#include "queue/photo_content.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace pelicarta {

PhotoContent readPhotoContent(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return PhotoContent::Unknown;
    std::ifstream in(path, std::ios::binary);
    char head[6] = {};
    // Reading fewer than three bytes matches neither signature; with three to five bytes a JPEG
    // can still match, and the GIF test then fails on got.
    if (!in.read(head, sizeof head) && in.gcount() < 3) return PhotoContent::NotPhoto;
    const auto got = static_cast<std::size_t>(in.gcount());
    const bool jpeg = static_cast<unsigned char>(head[0]) == 0xFF &&
                      static_cast<unsigned char>(head[1]) == 0xD8 &&
                      static_cast<unsigned char>(head[2]) == 0xFF;
    const bool gif =
        got == 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
    return jpeg || gif ? PhotoContent::Photo : PhotoContent::NotPhoto;
}

}  // namespace pelicarta
