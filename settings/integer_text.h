#pragma once
// Whole numbers written as text: leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "0x" or "0X", and nothing
// after them. The forms differ a little between the places that read them,
// as set by IntegerTextForm; by default the value must fit a 32-bit signed
// integer (the settings file's form).
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelicarta {

struct IntegerTextForm {
    // The server settings dialog's fields also skip leading TABs.
    bool tabIsBlank = false;
    // The gallery list's codes also take "x" or "X" alone before hex digits.
    bool bareXIsHex = false;
    // Hexadecimal is read as a 32-bit pattern ("$FFFFFFFF" is -1, as Delphi's
    // StrToInt reads it) instead of being bound to the signed range.
    bool hexIsBitPattern = false;
};

std::optional<std::int32_t> parseIntegerText(std::string_view text, IntegerTextForm form = {});

}  // namespace pelicarta
