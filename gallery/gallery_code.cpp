/*
 * Parses a gallery code field into a signed 32-bit value, checking the magnitude against its limit
 * after each digit.
 */
#include "gallery/gallery_code.h"

namespace pelicarta {

std::optional<std::int32_t> convertGalleryCode(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text, only spaces or a lone sign give nullopt.
    if (i == text.size()) return std::nullopt;
    // The magnitude may reach 2^31 only for a negative value.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Example: "-2147483648" reaches the limit 2147483648 and passes, while "2147483648"
        // exceeds 2147483647 and gives nullopt.
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace pelicarta
