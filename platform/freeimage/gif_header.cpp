/*
 * Reads the width and height a GIF declares straight from a stream, without decoding.
 * readGifDeclaredSize takes the 13-byte header and skips the global colour table. readFirstFrame
 * then walks past extension blocks to the first image descriptor, and the frame's sides widen the
 * screen's.
 */
#include "platform/freeimage/gif_header.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pelicarta {
namespace {

int littleEndian16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Seeks forward from the current position and reports whether the stream is still good.
bool skip(std::istream& in, std::streamoff count) {
    in.seekg(count, std::ios::cur);
    return static_cast<bool>(in);
}

// Skips a chain of data sub-blocks, up to and including the empty one.
bool skipSubBlocks(std::istream& in) {
    for (;;) {
        const int length = in.get();
        if (length == std::char_traits<char>::eof()) return false;
        if (length == 0) return true;
        if (!skip(in, length)) return false;
    }
}

std::optional<ImageSize> readFirstFrame(std::istream& in) {
    for (;;) {
        const int introducer = in.get();
        if (introducer == 0x2C) {
            std::array<unsigned char, 8> d{};
            if (!in.read(reinterpret_cast<char*>(d.data()), d.size())) return std::nullopt;
            // The descriptor is left, top, width and height, two bytes each, so the width sits at
            // offset 4 and the height at 6.
            return ImageSize{littleEndian16(&d[4]), littleEndian16(&d[6])};
        }
        if (introducer != 0x21) return std::nullopt;  // trailer, garbage or end
        // An extension has a label byte and then sub-blocks; any failure while skipping them ends
        // the search with no frame.
        if (in.get() == std::char_traits<char>::eof() || !skipSubBlocks(in)) return std::nullopt;
    }
}

}  // namespace

std::optional<ImageSize> readGifDeclaredSize(std::istream& in) {
    std::array<unsigned char, 13> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    if (std::memcmp(header.data(), "GIF87a", 6) != 0 &&
        std::memcmp(header.data(), "GIF89a", 6) != 0)
        return std::nullopt;
    ImageSize size{littleEndian16(&header[6]), littleEndian16(&header[8])};
    const unsigned char flags = header[10];
    // A global table holds 2^(n+1) three-byte entries for the low three bits n, so flags 0x87 skip
    // 768 bytes; if that skip fails, the screen size alone is returned.
    if ((flags & 0x80) != 0 && !skip(in, 3 * (2 << (flags & 0x07)))) return size;
    if (const auto frame = readFirstFrame(in)) {
        size.width = std::max(size.width, frame->width);
        size.height = std::max(size.height, frame->height);
    }
    return size;
}

}  // namespace pelicarta
