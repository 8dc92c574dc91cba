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

// A name on disk is UTF-8 when it reads as UTF-8, and otherwise the system's
// 8-bit text (Windows-1252), whose bytes are kept.
TEST(Cp1252, SystemTextIsUtf8OrElseWindows1252) {
    struct Case {
        std::string system, cp1252;
    };
    const Case cases[] = {
        {"caf\xC3\xA9.jpg", "caf\xE9.jpg"},      // UTF-8
        {"caf\xE9.jpg", "caf\xE9.jpg"},          // Windows-1252
        {"\xC3\xA9 e \xE9", "\xC3\xA9 e \xE9"},  // not UTF-8 as a whole
        {"\x80 \x9F\xFF", "\x80 \x9F\xFF"},      // bytes no UTF-8 text starts with
        {"\xE4\xB8\xAD.jpg", "?.jpg"},           // UTF-8 that Windows-1252 cannot hold
        {"plain.jpg", "plain.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(systemTextToCp1252(c.system), c.cp1252);
    }
    EXPECT_TRUE(isValidUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(isValidUtf8("caf\xE9"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));
}

}  // namespace
}  // namespace pelicarta
