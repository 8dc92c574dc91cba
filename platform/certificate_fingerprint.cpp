/*
 * Writes SHA-256 fingerprints in one form. normalFingerprint strips colons and spaces from typed
 * text, upper-cases the hex digits and regroups them in pairs. fingerprintOfDigest hex-encodes raw
 * digest bytes the same way.
 */
#include "platform/certificate_fingerprint.h"

#include <cctype>

namespace pelicarta {
namespace {

constexpr std::size_t kDigestBytes = 32;

}  // namespace

std::string normalFingerprint(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Exactly 64 digits are needed: "ab cd" leaves only 4 and gives an empty result.
    if (digits.size() != kDigestBytes * 2) return {};
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!out.empty()) out += ':';
        out += digits.substr(i, 2);
    }
    return out;
}

std::string fingerprintOfDigest(std::string_view digest) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : digest) {
        if (!out.empty()) out += ':';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace pelicarta
