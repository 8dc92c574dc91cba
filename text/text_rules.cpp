#include "text/text_rules.h"

#include <array>
#include <string_view>

namespace pelicarta {
namespace {

using namespace std::string_view_literals;

// Plain letters for C0..FF; 0 leaves the byte alone.
constexpr std::string_view kFoldC0toFF =
    //  C0 C1 C2 C3 C4 C5 C6 C7   C8 C9 CA CB CC CD CE CF
    "AAAAA\0\0C"
    "EEEEIIII"
    //  D0 D1 D2 D3 D4 D5 D6 D7   D8 D9 DA DB DC DD DE DF
    "\0NOOOOO\0"
    "\0UUUU\0\0\0"
    //  E0 ..
    "aaaaa\0\0c"
    "eeeeiiii"
    //  F0 ..
    "\0nooooo\0"
    "\0uuuu\0\0\0"sv;
static_assert(kFoldC0toFF.size() == 64);

constexpr std::array<char, 256> makeFoldTable() {
    std::array<char, 256> table{};
    for (std::size_t i = 0; i < kFoldC0toFF.size(); ++i) table[0xC0 + i] = kFoldC0toFF[i];
    return table;
}
constexpr std::array<char, 256> kFold = makeFoldTable();

bool isRemovedFromName(unsigned char c) {
    switch (c) {
    case 0x0A:
    case 0x0D:
    case 0x20:
    case 0x24:
    case 0xAA:
    case 0xB0:
    case 0xBA:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string RemoveAccents(std::string text) {
    for (char& c : text) {
        const char plain = kFold[static_cast<unsigned char>(c)];
        if (plain != 0) c = plain;
    }
    return text;
}

std::string SingleLine(std::string text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += '-';
            ++i;
        } else {
            joined += text[i];
        }
    }
    for (char& c : joined) {
        if (c == '\r') c = '-';
    }
    return joined;
}

std::string SpaceToHyphen(std::string text) {
    for (char& c : text) {
        if (c == ' ') c = '-';
    }
    return text;
}

std::string CleanName(std::string text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (!isRemovedFromName(static_cast<unsigned char>(c))) kept += c;
    }
    return kept;
}

}  // namespace pelicarta
