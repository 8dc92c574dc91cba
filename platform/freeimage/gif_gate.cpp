#include "platform/freeimage/gif_gate.h"

#include <cstring>

#include "platform/errors.h"

namespace pelicarta {
namespace {

unsigned byteAt(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::size_t colourTableSize(unsigned flags) {
    return (flags & 0x80) ? 3 * (std::size_t{2} << (flags & 0x07)) : 0;
}

// The end of a chain of data sub-blocks starting at `at` (past its empty
// block), or npos when the file ends inside it.
std::size_t subBlocksEnd(const std::string& s, std::size_t at) {
    while (at < s.size()) {
        const std::size_t n = byteAt(s, at);
        if (n == 0) return at + 1;
        at += 1 + n;
    }
    return std::string::npos;
}

}  // namespace

std::string passGifGate(const std::string& s) {
    if (s.size() < 13 ||
        (std::memcmp(s.data(), "GIF87a", 6) != 0 && std::memcmp(s.data(), "GIF89a", 6) != 0))
        throw Error("Arquivo n\xE3o \xE9 um GIF");
    std::size_t at = 13 + colourTableSize(byteAt(s, 10));
    if (at > s.size()) throw Error("Arquivo GIF danificado");
    std::string out = s.substr(0, at);
    int frames = 0;
    while (at < s.size()) {
        const unsigned introducer = byteAt(s, at);
        if (introducer == 0x2C) {
            if (s.size() - at < 11) break;
            const std::size_t data = at + 10 + colourTableSize(byteAt(s, at + 9));
            if (data >= s.size()) break;
            if (++frames > kMaxGifFrames) throw Error("GIF com quadros demais");
            // A frame cut short is kept as it is: the decoder shows what there is.
            const std::size_t end = subBlocksEnd(s, data + 1);  // past the LZW code size
            out.append(s, at, (end == std::string::npos ? s.size() : end) - at);
            if (end == std::string::npos) break;
            at = end;
        } else if (introducer == 0x21) {
            if (s.size() - at < 2) break;
            const unsigned label = byteAt(s, at + 1);
            const std::size_t end = subBlocksEnd(s, at + 2);
            if (end == std::string::npos) break;
            // A graphic control block is one sub-block of 4 bytes.
            if (label == 0xF9 && end - at == 8 && byteAt(s, at + 2) == 4)
                out.append(s, at, end - at);
            at = end;
        } else {
            break;  // the trailer, or bytes that start no block
        }
    }
    if (frames == 0) throw Error("Arquivo GIF sem imagem");
    out += '\x3B';
    return out;
}

}  // namespace pelicarta
