/*
 * Parses integer text in one pass. It skips blanks, takes a sign, and chooses base 10 or 16 from a
 * prefix. It then adds digits in 64 bits against a limit set by the sign and the form, and negates
 * the 32-bit pattern in two's complement.
 */
#include "settings/integer_text.h"

namespace pelicarta {

namespace {

int digitValue(char c, unsigned base) {
    // Starting at base makes any character that is not a digit fail the test below; 'A' in base 10
    // also gives 10 and is refused.
    unsigned v = base;
    if (c >= '0' && c <= '9')
        v = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
        v = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        v = static_cast<unsigned>(c - 'A' + 10);
    return v < base ? static_cast<int>(v) : -1;
}

bool isX(char c) { return c == 'x' || c == 'X'; }

}  // namespace

std::optional<std::int32_t> parseIntegerText(std::string_view text, IntegerTextForm form) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (form.tabIsBlank && text[i] == '\t'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && (text[i] == '$' || (form.bareXIsHex && isX(text[i])))) {
        base = 16;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' && isX(text[i + 1])) {
        base = 16;
        i += 2;
    }
    // Text with no digits after the blanks, sign or prefix, such as "", "-" or "$", gives nullopt.
    if (i == text.size()) return std::nullopt;
    // The magnitude's limit: the signed range, or the whole 32-bit pattern.
    const std::uint64_t limit = (base == 16 && form.hexIsBitPattern) ? 0xFFFFFFFFull
                                : negative                           ? 0x80000000ull
                                                                     : 0x7FFFFFFFull;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        // Tested after every digit, so value never goes above 0xFFFFFFFF and the next multiply
        // cannot overflow 64 bits.
        if (value > limit) return std::nullopt;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // "-2147483648" gives magnitude 0x80000000, whose negation is the same pattern, the smallest
    // int32; in bit-pattern form "-$1" gives 0xFFFFFFFF, which is -1.
    if (negative) bits = ~bits + 1u;
    return static_cast<std::int32_t>(bits);
}

}  // namespace pelicarta
