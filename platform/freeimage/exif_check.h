#pragma once
// Checks the Exif blocks of a JPEG before FreeImage reads them: its Exif
// reader trusts the entry counts and offsets of the block and reads past it
// (a crash) when they lie.
//
// A block is sound when its TIFF header is "II*\0" or "MM\0*", and IFD0, the
// Exif, GPS and Interoperability IFDs it points to and IFD1 each lie within
// the block with all their entries, and every value kept outside its entry
// lies within the block too. Values kept inside their entry, entries of
// unknown types and other tags' pointers are not followed.
#include <istream>
#include <string>

namespace pelicarta {

// `block` is an APP1 payload, "Exif\0\0" and the TIFF structure.
bool exifBlockIsSound(const std::string& block);

// Walks the JPEG's markers up to the first scan and checks every APP1 block
// that starts with "Exif\0\0"; an Exif block cut short by the end of the file
// is not sound. True for input that is not a JPEG or holds no Exif block.
bool jpegExifIsSound(std::istream& in);

}  // namespace pelicarta
