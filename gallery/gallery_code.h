#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelicarta {

// The code field of a gallery list line: leading spaces, an optional "+" or
// "-", then decimal digits within the signed 32-bit range, and nothing after
// them. Every other form, hexadecimal ones ("$10", "0x10") included, gives
// nullopt, so that its line is dropped.
std::optional<std::int32_t> convertGalleryCode(std::string_view text);

}  // namespace pelicarta
