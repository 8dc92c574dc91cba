/*
 * Finds IFD0's orientation entry in a raw Exif block and rewrites its value in place, checking
 * that the IFD count and each 12-byte entry lie within the block before reading them.
 */
#include "platform/freeimage/exif_orientation.h"

#include <cstdint>

#include "platform/freeimage/tiff_reader.h"

namespace pelicarta {
namespace {

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kTypeShort = 3;

}  // namespace

bool setExifOrientationUpright(std::string& rawExif) {
    // The block is taken with or without the "Exif\0\0" prefix; the TIFF offsets count from the
    // header that follows it.
    const std::size_t base = rawExif.compare(0, 6, std::string("Exif\0\0", 6)) == 0 ? 6 : 0;
    if (rawExif.size() < base + 8) return false;
    const std::string order = rawExif.substr(base, 2);
    if (order != "II" && order != "MM") return false;
    TiffReader tiff{rawExif, base, order == "MM"};
    const std::uint32_t ifd = tiff.read32(4);
    if (!tiff.has(ifd, 2)) return false;
    const std::uint32_t count = tiff.read16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{12} * i;
        if (!tiff.has(entry, 12)) return false;
        if (tiff.read16(entry) == kOrientationTag && tiff.read16(entry + 2) == kTypeShort) {
            // A SHORT value is kept in the entry's own value field, so writing 1 there changes the
            // block without moving anything.
            tiff.write16(entry + 8, 1);
            return true;
        }
    }
    return false;
}

}  // namespace pelicarta
