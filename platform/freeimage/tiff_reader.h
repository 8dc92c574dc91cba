#pragma once
// Reads and writes the numbers of a TIFF structure (the body of an Exif block)
// in the byte order its header names. Offsets count from `base`, the TIFF
// header; callers check `has` before every read or write.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelicarta {

struct TiffReader {
    std::string& bytes;
    std::size_t base;
    bool bigEndian;

    bool has(std::uint64_t offset, std::uint64_t count) const {
        const std::uint64_t size = bytes.size() - base;
        return offset <= size && count <= size - offset;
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

}  // namespace pelicarta
