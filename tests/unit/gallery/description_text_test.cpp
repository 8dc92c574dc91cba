#include <gtest/gtest.h>

#include <string>

#include "gallery/description_text.h"

namespace pelicarta {
namespace {

TEST(DescriptionText, DecodingAndFolding) {
    struct Case {
        std::string utf8, decoded, entry;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Praia 2008", "Praia 2008", "Praia 2008"},
        {"Ca\xC3\xA7"
         "a",
         "Ca\xE7"
         "a",
         "Caca"},
        {"S\xC3\xA3o Jo\xC3\xA3o \xC3\x89vora", "S\xE3o Jo\xE3o \xC9vora", "Sao Joao Evora"},
        {"1\xC2\xAA e 2\xC2\xBA", "1\xAA e 2\xBA", "1\xAA e 2\xBA"},  // ª º stay
        {"\xE2\x82\xAC 5", "\x80 5", "\x80 5"},                       // three bytes: euro sign
        {"\xE4\xB8\xAD!", "?!", "?!"},                                // no Windows-1252 form
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b", "a?b"},                 // beyond U+FFFF
        {"\xEF\xBB\xBFx", "?x", "?x"},  // BOM: U+FEFF
        {"tab\there", "tab\there", "tab\there"},
        // not well-formed: the whole text goes
        {"Jo\xE3o", "", ""},      // Latin-1
        {"ok \xC3", "", ""},      // cut after the lead
        {"ok \xE2\x82", "", ""},  // cut inside three bytes
        {"\xC3(x", "", ""},       // bad continuation
        {"\xE2(\x82", "", ""},
        {"a\xF0\x9F\x98", "", ""},  // four bytes cut
        // the lead rule looks at bit 20 only
        {"\xA3\x80\x80", "?", "?"},  // 80..BF as a lead: three bytes (U+3000)
        {"\x83\xA7", "\xE7", "c"},   // two bytes: U+00E7
        {"\xC1\xA1", "a", "a"},      // overlong forms decode by their bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(decodeDescription(c.utf8), c.decoded);
        EXPECT_EQ(galleryEntryText(c.utf8), c.entry);
    }
}

}  // namespace
}  // namespace pelicarta
