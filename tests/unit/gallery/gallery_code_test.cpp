/*
 * Checks convertGalleryCode against a table of texts. Leading spaces, one sign and decimal digits
 * within the 32-bit signed range give a value; anything else gives none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gallery/gallery_code.h"

namespace pelicarta {
namespace {

// Leading zeros are accepted in any number, and -0 gives 0. Trailing spaces, tabs, a byte-order
// mark, two signs and every hexadecimal spelling are rejected, as are values just beyond INT32_MIN
// or INT32_MAX.
TEST(GalleryCode, DecimalWithLeadingSpacesAndASignOnly) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"12", 12},
        {"0", 0},
        {"007", 7},
        {"   12", 12},
        {"+12", 12},
        {"-12", -12},
        {"  -0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"  +2147483647", 2147483647},
        {"00000000000012", 12},
        // rejected
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {"1.0", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        // hexadecimal forms are letters to a decimal field
        {"$10", std::nullopt},
        {"0x10", std::nullopt},
        {"0X10", std::nullopt},
        {"x10", std::nullopt},
        {"X10", std::nullopt},
        {"0xA", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"-$1", std::nullopt},
        {"$1F", std::nullopt},
        {"$100000000", std::nullopt},
        {"+-1", std::nullopt},
        {"\xEF\xBB\xBF"
         "12",
         std::nullopt},  // byte-order mark
        {"\t12", std::nullopt},
    };
    // The quoted text in the failure message shows which case failed, including any leading or
    // trailing spaces.
    for (const auto& c : cases)
        EXPECT_EQ(convertGalleryCode(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pelicarta
