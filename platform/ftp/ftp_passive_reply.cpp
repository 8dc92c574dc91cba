/*
 * Pulls the data address out of a 227 reply, or the port out of a 229 reply, by scanning
 * characters one by one. Each number's digit count is capped before it is added, so an overlong
 * run is refused instead of growing without bound.
 */
#include "platform/ftp/ftp_passive_reply.h"

#include <array>

namespace pelicarta {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number of at most `maxDigits` digits at `pos`, which moves past it.
std::optional<unsigned long> number(std::string_view text, std::size_t& pos,
                                    std::size_t maxDigits) {
    const std::size_t start = pos;
    unsigned long value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        // The cap is checked before each digit is added: with maxDigits 3, "255" passes but "0255"
        // fails at its fourth digit, so leading zeros count too.
        if (pos - start == maxDigits) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

std::optional<FtpDataAddress> sixNumbersAt(std::string_view text, std::size_t pos) {
    std::array<unsigned long, 6> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',') return std::nullopt;
            ++pos;
        }
        const auto value = number(text, pos, 3);
        if (!value || *value > 255) return std::nullopt;
        parts[i] = *value;
    }
    // A seventh number or extra digits mean this run is not the address: "1,2,3,4,5,6,7" fails
    // here.
    if (pos < text.size() && (isDigit(text[pos]) || text[pos] == ',')) return std::nullopt;
    FtpDataAddress address;
    for (std::size_t i = 0; i < 4; ++i) address.ipv4[i] = static_cast<std::uint8_t>(parts[i]);
    // The port comes from the last two numbers: 4,1 gives 4*256+1 = 1025.
    address.port = static_cast<std::uint16_t>(parts[4] * 256 + parts[5]);
    if (address.port == 0) return std::nullopt;
    return address;
}

}  // namespace

std::optional<FtpDataAddress> parsePasvReply(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    for (std::size_t pos = 4; pos < line.size(); ++pos) {
        // Only the start of a number is tried, because a digit after a digit or comma lies inside
        // a run already tried. Starting at index 4 skips the reply code and its separator.
        if (!isDigit(line[pos]) || isDigit(line[pos - 1]) || line[pos - 1] == ',') continue;
        if (auto address = sixNumbersAt(line, pos)) return address;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> parseEpsvReply(std::string_view line) {
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos || open + 1 >= line.size()) return std::nullopt;
    const char d = line[open + 1];
    if (d < 33 || d > 126 || isDigit(d)) return std::nullopt;
    std::size_t pos = open + 1;
    // The delimiter must appear three times before the port, as in "(|||2121|)"; the fourth must
    // come after it, just before ")".
    for (int i = 0; i < 3; ++i, ++pos)
        if (pos >= line.size() || line[pos] != d) return std::nullopt;
    const auto port = number(line, pos, 5);
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    if (pos + 1 >= line.size() || line[pos] != d || line[pos + 1] != ')') return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

}  // namespace pelicarta
