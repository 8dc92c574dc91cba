#include "platform/freeimage/exif_orientation.h"

#include <cstdint>

namespace pelicarta {
namespace {

struct TiffReader {
    std::string& bytes;
    std::size_t base;
    bool bigEndian;

    bool has(std::size_t offset, std::size_t count) const {
        return base + offset <= bytes.size() && count <= bytes.size() - base - offset;
    }
    std::uint32_t read16(std::size_t offset) const {
        const auto b0 = static_cast<unsigned char>(bytes[base + offset]);
        const auto b1 = static_cast<unsigned char>(bytes[base + offset + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    }
    std::uint32_t read32(std::size_t offset) const {
        const std::uint32_t hi = read16(offset + (bigEndian ? 0 : 2));
        const std::uint32_t lo = read16(offset + (bigEndian ? 2 : 0));
        return hi << 16 | lo;
    }
    void write16(std::size_t offset, std::uint16_t value) {
        bytes[base + offset + (bigEndian ? 0 : 1)] = static_cast<char>(value >> 8);
        bytes[base + offset + (bigEndian ? 1 : 0)] = static_cast<char>(value & 0xFF);
    }
};

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kTypeShort = 3;

}  // namespace

bool setExifOrientationUpright(std::string& rawExif) {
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
            tiff.write16(entry + 8, 1);
            return true;
        }
    }
    return false;
}

}  // namespace pelicarta
