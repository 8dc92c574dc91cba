#pragma once
// The Exif orientation entry inside a raw Exif block, as FreeImage keeps it
// ("Exif\0\0" and a TIFF structure) and copies it into every JPEG it saves.
#include <string>

namespace pelicarta {

// Sets IFD0's orientation entry to 1 (stored upright). Returns whether the
// block held one; a block it cannot follow is left unchanged.
bool setExifOrientationUpright(std::string& rawExif);

}  // namespace pelicarta
