/*
 * Decodes a gallery description from UTF-8 bytes into Windows-1252 entry text: decodeDescription
 * walks the bytes one sequence at a time, sequenceOf tells from each lead byte how many
 * continuation bytes follow, and galleryEntryText strips the accents from the result.
 */
#include "gallery/description_text.h"

#include "text/cp1252.h"
#include "text/text_rules.h"

namespace pelicarta {
namespace {

// Number of bytes after the lead, and the lead's payload bits.
std::pair<int, char32_t> sequenceOf(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return {3, lead & 0x07u};
    // Example: E2 82 AC has bit 20 set, so two bytes follow with payload 2, and the loop builds
    // (2<<12)|(2<<6)|2C = 20AC.
    if (lead & 0x20) return {2, lead & 0x0Fu};
    return {1, lead & 0x1Fu};
}

}  // namespace

std::string decodeDescription(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i++]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            continue;
        }
        auto [trail, codePoint] = sequenceOf(lead);
        for (; trail > 0; --trail) {
            if (i >= utf8.size()) return {};
            const unsigned char next = static_cast<unsigned char>(utf8[i++]);
            if ((next & 0xC0) != 0x80) return {};
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        out += codePointToCp1252(codePoint);
    }
    return out;
}

std::string galleryEntryText(std::string_view descricao) {
    return RemoveAccents(decodeDescription(descricao));
}

}  // namespace pelicarta
