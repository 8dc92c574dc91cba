#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelicarta {

// The integer conversion of a gallery list's code field, as StrToInt does it:
// leading spaces, an optional "+" or "-", then decimal digits within the
// signed 32-bit range, or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// (up to 8 digits, taken as the 32-bit pattern and then negated by a "-").
// Nothing may follow the digits. nullopt for everything else.
std::optional<std::int32_t> convertGalleryCode(std::string_view text);

}  // namespace pelicarta
