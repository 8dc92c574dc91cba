/*
 * Tests for ProfileText, which reads and edits INI-style text by section and key. Reading trims,
 * unquotes and cuts values, and matches names in any case. Writing changes only the lines it must,
 * and refuses values that would break a line.
 */
#include "settings/profile_text.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace pelicarta {
namespace {

struct ValueCase {
    const char* name;
    std::string file;
    std::optional<std::string> expected;
};

// The value is trimmed of blanks and tabs, then one matching pair of quotes around it is removed,
// and only then is it cut to 2047 characters. Only the first section of a name and its first key
// are searched. Text after the ] of a header is ignored, and a line starting with ; is not a key.
TEST(ProfileText, ReadsValuesByTheProfileRules) {
    const std::string longValue(3000, 'v');
    const ValueCase cases[] = {
        {"plain", "[Connection]\r\nUsername=bob\r\n", "bob"},
        {"blanks around", "[Connection]\r\nUsername=  bob \t \r\n", "bob"},
        {"blanks around the name and =", "[Connection]\r\n  Username  =  bob\r\n", "bob"},
        {"lower-case names", "[connection]\r\nusername=bob\r\n", "bob"},
        {"upper-case names", "[CONNECTION]\r\nUSERNAME=bob\r\n", "bob"},
        {"first = splits", "[Connection]\r\nUsername=a=b\r\n", "a=b"},
        {"double quotes", "[Connection]\r\nUsername=\"  bob \"\r\n", "  bob "},
        {"single quotes", "[Connection]\r\nUsername= 'bob' \r\n", "bob"},
        {"only one pair", "[Connection]\r\nUsername=\"\"bob\"\"\r\n", "\"bob\""},
        {"unmatched quotes", "[Connection]\r\nUsername=\"bob'\r\n", "\"bob'"},
        {"a lone quote", "[Connection]\r\nUsername=\"\r\n", "\""},
        {"empty value", "[Connection]\r\nUsername=\r\n", ""},
        {"LF-only lines", "[Connection]\nUsername=bob\n", "bob"},
        {"no final line break", "[Connection]\r\nUsername=bob", "bob"},
        {"cut at 2047", "[Connection]\r\nUsername=" + longValue + "\r\n", std::string(2047, 'v')},
        {"cut after the quotes go", "[Connection]\r\nUsername=\"" + longValue + "\"\r\n",
         std::string(2047, 'v')},
        {"first key wins", "[Connection]\r\nUsername=a\r\nUsername=b\r\n", "a"},
        {"first section wins", "[Connection]\r\nX=1\r\n[Connection]\r\nUsername=b\r\n",
         std::nullopt},
        {"other section", "[Imagem]\r\nUsername=bob\r\n", std::nullopt},
        {"key before any section", "Username=bob\r\n[Connection]\r\n", std::nullopt},
        {"line without =", "[Connection]\r\nUsername\r\n", std::nullopt},
        {"commented out", "[Connection]\r\n;Username=bob\r\n", std::nullopt},
        {"text after the ]", "[Connection] ; main\r\nUsername=bob\r\n", "bob"},
        {"missing section", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileText(c.file).value("Connection", "Username"), c.expected) << c.name;
}

// Every line not written keeps its bytes, its own line ending included; the
// lines written end with CR LF.
TEST(ProfileText, WritesInPlaceAndKeepsEveryOtherLine) {
    // An existing key keeps its name's case and the spacing before =, and only the value is
    // replaced. A new key goes after the section's last key line, ahead of its blank lines. A new
    // section is appended at the end, and a last line without an ending first gets CR LF.
    ProfileText text("; written by hand\n"
                     "[Config]\r\n"
                     "Galeria = /lista.php  \n"
                     "\n"
                     "[connection]\n"
                     "hostname = old.example\n"
                     "; the user\r\n"
                     "Username=bob\n"
                     "\n"
                     "\r\n"
                     "[Mine]\n"
                     "odd line");
    text.set("Connection", "Hostname", "ftp.example");
    text.set("Connection", "Password", "x");
    text.set("Imagem", "MaxImagem", "500");
    text.set("Config", "Thumb", "thumbs");
    EXPECT_EQ(text.text(), "; written by hand\n"
                           "[Config]\r\n"
                           "Galeria = /lista.php  \n"
                           "Thumb=thumbs\r\n"
                           "\n"
                           "[connection]\n"
                           "hostname =ftp.example\n"
                           "; the user\r\n"
                           "Username=bob\n"
                           "Password=x\r\n"
                           "\n"
                           "\r\n"
                           "[Mine]\n"
                           "odd line\r\n"
                           "[Imagem]\r\n"
                           "MaxImagem=500\r\n");
}

// Includes a last line with no ending and the empty text; neither gains a line break when nothing
// is set.
TEST(ProfileText, ATextWithoutWritesComesBackByteForByte) {
    for (const std::string& bytes :
         {std::string("[A]\nx=1\r\ny=2"), std::string("[A]\r\n\r\n;c\n"), std::string()}) {
        EXPECT_EQ(ProfileText(bytes).text(), bytes);
    }
}

// Setting Username again updates its first line in place rather than adding a second one, and
// [Imagem] follows [Connection] because it was first written later.
TEST(ProfileText, NewSectionsGoAtTheEndInTheOrderWritten) {
    ProfileText text;
    text.set("Connection", "Username", "u");
    text.set("Connection", "Password", "p");
    text.set("Imagem", "MaxImagem", "500");
    text.set("Connection", "Username", "v");
    EXPECT_EQ(text.text(),
              "[Connection]\r\nUsername=v\r\nPassword=p\r\n[Imagem]\r\nMaxImagem=500\r\n");
}

// Blanks set into a value do not come back on reading it, since the reader trims every value.
TEST(ProfileText, WrittenValuesReadBackTrimmed) {
    ProfileText text;
    text.set("Config", "Galeria", "  /lista.php ");
    EXPECT_EQ(text.value("Config", "Galeria"), "/lista.php");
}

// A value with CR LF or a lone LF throws Error, and the text stays exactly as it was before the
// failed set.
TEST(ProfileText, RefusesALineBreakThatWouldPlantKeys) {
    ProfileText text("[Connection]\r\nUsername=bob\r\n");
    EXPECT_THROW(text.set("Connection", "Username", "x\r\n[Imagem]\r\nMaxImagem=1"), Error);
    EXPECT_THROW(text.set("Connection", "Username", "x\ny"), Error);
    EXPECT_EQ(text.text(), "[Connection]\r\nUsername=bob\r\n");
}

// Bytes above 0x7F pass through set and a fresh parse unchanged, and the read finds them using
// names in another case.
TEST(ProfileText, KeepsWindows1252BytesAsTheyAre) {
    const std::string value = "Fot\xF3grafo \x80\xFF";
    ProfileText text;
    text.set("Config", "Foto", value);
    EXPECT_EQ(ProfileText(text.text()).value("config", "FOTO"), value);
}

}  // namespace
}  // namespace pelicarta
