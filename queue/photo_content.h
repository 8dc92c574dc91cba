#pragma once
// Whether a file that has a photo's name holds a photo: its first bytes are
// compared with the JPEG and GIF signatures. Only those few bytes are read;
// nothing is decoded (the preparation does that, in its own processes).
#include <string>

namespace pelicarta {

enum class PhotoContent {
    Photo,     // starts as a JPEG or a GIF does (either, whatever the extension)
    NotPhoto,  // a regular file that starts otherwise, or one that cannot be read
    Unknown,   // not there, or not a regular file: left to the run to report
};

PhotoContent readPhotoContent(const std::string& path);

}  // namespace pelicarta
