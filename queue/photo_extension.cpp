/*
 * Takes a path's extension and accepts it when it matches one of three names, ignoring case.
 */
#include "queue/photo_extension.h"

namespace pelicarta {

std::string extractFileExt(const std::string& path) {
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return {};
    return path.substr(dot);
}

bool hasAcceptedPhotoExtension(const std::string& path) {
    std::string ext = extractFileExt(path);
    for (char& c : ext) {
        // Only ASCII a-z are upper-cased, so the locale never affects the match.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return ext == ".JPG" || ext == ".JPEG" || ext == ".GIF";
}

}  // namespace pelicarta
