/*
 * Converts between Windows-1252 and UTF-8 by way of code points. Bytes below 0x80 and from 0xA0 to
 * 0xFF equal their own code point, so only 0x80..0x9F go through kHighControls, in both
 * directions. UTF-8 is decoded strictly: overlong forms, surrogates and values past U+10FFFF count
 * as invalid. utf8ToCp1252 turns each invalid sequence into a single '?', while isValidUtf8
 * rejects the whole text. systemTextToCp1252 uses that check to choose between converting the text
 * and keeping its bytes as they are.
 */
#include "text/cp1252.h"

#include <array>

namespace pelicarta {
namespace {

// 0x80..0x9F; the unassigned 81, 8D, 8F, 90 and 9D keep their own value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one code point as one to four UTF-8 bytes; e.g. U+20AC (from byte 0x80) gives 0xE0|2,
// 0x80|0x02, 0x80|0x2C, that is E2 82 AC. From cp1252ToUtf8 it only gets values up to 0xFF or from
// the table, so at most three bytes.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// e.g. 0x80 gives U+20AC from the table, while 0xE9 stays U+00E9.
char32_t cp1252ToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

char codePointToCp1252(char32_t cp) {
    // 0x80..0x9F are left out of the direct copy because those bytes stand for the table's
    // characters; the five C1 controls kept in the table are still found by the search below.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    // A quarter over the input size; each byte above 0x7F grows to two or three bytes, so the
    // string may still grow past this.
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (unsigned char c : cp1252) appendUtf8(out, cp1252ToCodePoint(c));
    return out;
}

namespace {

// The code point that starts at `at` and the length of its sequence; a length
// of 0 when the bytes there are not a valid UTF-8 sequence.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
    std::size_t next = 0;  // where decoding resumes after a bad sequence
};

// at must be below utf8.size(). A lead byte from 0x80 to 0xBF or from 0xF8 up is invalid on its
// own, and decoding resumes at the next byte.
Decoded decodeUtf8(std::string_view utf8, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) return {lead, 1, at + 1};
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return {0, 0, at + 1};
    }
    std::size_t j = at + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80)
            return {0, 0, j};  // resume at the first byte that did not belong
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    // The sequence was complete but its value is not allowed: e.g. C0 80 decodes to 0, below the
    // 0x80 minimum for two bytes, and is skipped as a whole.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0, j};
    return {cp, j - at, j};
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeUtf8(text, i);
        if (d.length == 0) return false;
        i = d.next;
    }
    return true;
}

std::string systemTextToCp1252(std::string_view text) {
    return isValidUtf8(text) ? utf8ToCp1252(text) : std::string(text);
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = decodeUtf8(utf8, i);
        // One '?' for each bad sequence, so C3 41 becomes "?A"; characters outside Windows-1252
        // also become '?' in codePointToCp1252.
        out += d.length == 0 ? '?' : codePointToCp1252(d.codePoint);
        i = d.next;
    }
    return out;
}

}  // namespace pelicarta
