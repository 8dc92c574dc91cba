#pragma once
// Whole numbers written as text, in the forms the settings file and the
// server settings dialog accept: leading blanks, an optional sign, then
// decimal digits or hexadecimal digits after "$", "0x" or "0X", and nothing
// after them. The value must fit a 32-bit signed integer.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelicarta {

std::optional<std::int32_t> parseIntegerText(std::string_view text);

}  // namespace pelicarta
