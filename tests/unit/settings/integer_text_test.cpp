/*
 * Table test of parseIntegerText, comparing each text with the optional 32-bit integer it must
 * give, or nullopt when the text must be refused.
 */
#include "settings/integer_text.h"

#include <gtest/gtest.h>

namespace pelicarta {
namespace {

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

// Leading blanks and a sign before the prefix are allowed, but trailing blanks are not. Hex is
// range-checked like decimal, so $FFFFFFFF fails instead of wrapping to -1, and hex without a $ or
// 0x prefix, such as 1F4, fails.
TEST(IntegerText, ReadsDecimalAndTheThreeHexForms) {
    const IntegerCase cases[] = {
        {"500", 500},
        {"$1F4", 500},
        {"0x1F4", 500},
        {"0X1F4", 500},
        {"$1f4", 500},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"-$10", -16},
        {"  42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"42 ", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"2147483648", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1F4", std::nullopt},
        {"x1F4", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIntegerText(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pelicarta
