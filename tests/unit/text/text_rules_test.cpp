/*
 * Tests RemoveAccents, SingleLine, SpaceToHyphen and CleanName on each of the 256 byte values and
 * on whole texts. The expectations are written out here rather than taken from the code under
 * test. The per-byte loops pin down exactly which bytes each function changes. The whole-text
 * cases check combined behaviour, that a second application changes nothing, and that each
 * function leaves its argument untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "text/text_rules.h"

namespace pelicarta {
namespace {

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

// The fold table written out independently, by letter.
std::map<int, char> expectedFolds() {
    std::map<int, char> folds;
    const auto put = [&](std::initializer_list<int> codes, char letter) {
        for (int c : codes) folds[c] = letter;
    };
    put({0xC0, 0xC1, 0xC2, 0xC3, 0xC4}, 'A');
    put({0xC7}, 'C');
    put({0xC8, 0xC9, 0xCA, 0xCB}, 'E');
    put({0xCC, 0xCD, 0xCE, 0xCF}, 'I');
    put({0xD1}, 'N');
    put({0xD2, 0xD3, 0xD4, 0xD5, 0xD6}, 'O');
    put({0xD9, 0xDA, 0xDB, 0xDC}, 'U');
    put({0xE0, 0xE1, 0xE2, 0xE3, 0xE4}, 'a');
    put({0xE7}, 'c');
    put({0xE8, 0xE9, 0xEA, 0xEB}, 'e');
    put({0xEC, 0xED, 0xEE, 0xEF}, 'i');
    put({0xF1}, 'n');
    put({0xF2, 0xF3, 0xF4, 0xF5, 0xF6}, 'o');
    put({0xF9, 0xFA, 0xFB, 0xFC}, 'u');
    return folds;
}

TEST(RemoveAccents, EveryByteValue) {
    const auto folds = expectedFolds();
    // 5+1+4+4+1+5+4 upper-case codes plus as many lower-case ones make 48; this guards against a
    // mistyped table.
    ASSERT_EQ(folds.size(), 48u);
    for (int b = 0; b < 256; ++b) {
        const auto it = folds.find(b);
        // Bytes outside the table must come back unchanged.
        const std::string expected = it == folds.end() ? byte(b) : std::string(1, it->second);
        EXPECT_EQ(RemoveAccents(byte(b)), expected) << "byte " << b;
    }
}

TEST(RemoveAccents, WholeTexts) {
    EXPECT_EQ(RemoveAccents(""), "");
    EXPECT_EQ(RemoveAccents("Plain ASCII 123 ~!"), "Plain ASCII 123 ~!");
    EXPECT_EQ(RemoveAccents("A\xE7\xE3o \xD3tima S\xC3O"), "Acao Otima SAO");
    // Letters outside the table stay, NUL included.
    const std::string kept("\xC5\xC6\xD8\xDF\xFD\xFF\x8A\x9F\xAA\xBA\xB0"
                           "\0x",
                           13);
    EXPECT_EQ(RemoveAccents(kept), kept);
    const std::string mixed = "Jo\xE3o \xC5se \xC9rica";
    EXPECT_EQ(RemoveAccents(RemoveAccents(mixed)), RemoveAccents(mixed));
}

TEST(SingleLine, LineBreakCases) {
    struct Case {
        std::string in, out;
    };
    // CR LF becomes one hyphen, a lone CR becomes a hyphen, and a lone LF stays. So a\r\r\nb is a
    // lone CR followed by a pair, giving a--b.
    const Case cases[] = {
        {"", ""},         {"no break", "no break"}, {"a\r\nb", "a-b"},     {"a\rb", "a-b"},
        {"a\nb", "a\nb"}, {"a\r\r\nb", "a--b"},     {"a\n\rb", "a\n-b"},   {"\r\n\r\n", "--"},
        {"\r", "-"},      {"end\r", "end-"},        {"x\r\n\ny", "x-\ny"},
    };
    for (const auto& c : cases) EXPECT_EQ(SingleLine(c.in), c.out) << c.in;
}

TEST(SingleLine, OtherBytesPass) {
    for (int b = 0; b < 256; ++b) {
        // CR is the only byte SingleLine changes when it stands alone.
        if (b == '\r') continue;
        EXPECT_EQ(SingleLine(byte(b)), byte(b)) << b;
    }
}

TEST(SpaceToHyphen, OnlySpacesChange) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(SpaceToHyphen(byte(b)), b == ' ' ? "-" : byte(b)) << b;
    }
    EXPECT_EQ(SpaceToHyphen(""), "");
    // Each space becomes its own hyphen, so two spaces give two hyphens; the tab stays.
    EXPECT_EQ(SpaceToHyphen(" a  b\tc "), "-a--b\tc-");
}

TEST(CleanName, EveryByteValue) {
    // These seven are the only removed bytes: LF, CR, space, '$' and three high bytes.
    const int removed[] = {0x0A, 0x0D, 0x20, 0x24, 0xAA, 0xB0, 0xBA};
    for (int b = 0; b < 256; ++b) {
        const bool gone = std::find(std::begin(removed), std::end(removed), b) != std::end(removed);
        EXPECT_EQ(CleanName(byte(b)), gone ? "" : byte(b)) << b;
    }
}

TEST(CleanName, WholeTexts) {
    EXPECT_EQ(CleanName(""), "");
    EXPECT_EQ(CleanName("\n\r $\xAA\xB0\xBA"), "");
    EXPECT_EQ(CleanName("1\xAA Lugar"), "1Lugar");
    // The '$' and 0xBA vanish while the hyphens stay, which leaves two hyphens in a row.
    EXPECT_EQ(CleanName("foto$1-\xBA-lug-300.jpg"), "foto1--lug-300.jpg");
    const std::string name = "a b$c\xBA"
                             "d";
    EXPECT_EQ(CleanName(CleanName(name)), CleanName(name));
}

TEST(TextRules, ArgumentIsNotChanged) {
    // Holds a byte each function changes: a folded letter, CR LF, a space and '$'. The results are
    // dropped and only the argument is checked.
    const std::string text = "\xC3 \r\n$";
    std::string copy = text;
    RemoveAccents(copy);
    SingleLine(copy);
    SpaceToHyphen(copy);
    CleanName(copy);
    EXPECT_EQ(copy, text);
}

}  // namespace
}  // namespace pelicarta
