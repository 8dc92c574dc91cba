#include <gtest/gtest.h>

#include "text/cp1252.h"

namespace pelicarta {
namespace {

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << b;
    }
}

TEST(Cp1252, KnownCharacters) {
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");          // euro sign
    EXPECT_EQ(cp1252ToUtf8("\xE7\xE3"), "\xC3\xA7\xC3\xA3");  // ç ã
    EXPECT_EQ(utf8ToCp1252("\xC3\x89"), "\xC9");              // É
    EXPECT_EQ(utf8ToCp1252("\xC5\xA0"), "\x8A");              // Š
}

TEST(Cp1252, UnrepresentableAndBrokenInputBecomesQuestionMarks) {
    struct Case {
        std::string utf8, cp1252;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD", "?"},      // a CJK character
        {"\xF0\x9F\x98\x80", "?"},  // beyond U+FFFF
        {"a\xC3", "a?"},            // cut short
        {"\xC3(", "?("},            // bad continuation byte
        {"\xC0\xAF", "?"},          // overlong
        {"\xFF"
         "b",
         "?b"},                 // never a lead byte
        {"\xED\xA0\x80", "?"},  // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252);
}

}  // namespace
}  // namespace pelicarta
