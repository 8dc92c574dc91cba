/*
 * Checks the rules behind the server settings dialog. convertInteger reads a whole 32-bit number
 * from text, in decimal or in hex with "$" or "0x", after an optional sign and leading blanks.
 * salvarEnabled decides from the texts whether saving is allowed. takeOverFields copies the dialog
 * texts into Settings and returns the first conversion error. fieldsFromSettings builds the texts
 * back from Settings.
 */
#include "settings/config_rules.h"

#include <gtest/gtest.h>

namespace pelicarta {
namespace {

// One table row: the text to convert and its expected value, or nullopt where the text must be
// rejected.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

class ConvertInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ConvertInteger, AcceptsOnlyWholeNumbers) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(convertInteger(c.text), c.value) << '"' << c.text << '"';
}

// Hex is read as 32 bits, so "$FFFFFFFF" wraps to -1, while "$100000000" needs 33 bits and fails.
// Decimal text must fit the int32 range. Leading blanks are skipped but trailing ones are not, so
// "42 " fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertInteger,
    testing::Values(IntegerCase{"500", 500}, IntegerCase{"0", 0}, IntegerCase{"-10", -10},
                    IntegerCase{"+7", 7}, IntegerCase{"  42", 42}, IntegerCase{"\t42", 42},
                    IntegerCase{"$1F", 31}, IntegerCase{"0x1f", 31}, IntegerCase{"0X10", 16},
                    IntegerCase{"-$10", -16}, IntegerCase{"$FFFFFFFF", -1},
                    IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    IntegerCase{"0042", 42},
                    // failures
                    IntegerCase{"", std::nullopt}, IntegerCase{"   ", std::nullopt},
                    IntegerCase{"abc", std::nullopt}, IntegerCase{"42 ", std::nullopt},
                    IntegerCase{"4 2", std::nullopt}, IntegerCase{"12px", std::nullopt},
                    IntegerCase{"-", std::nullopt}, IntegerCase{"$", std::nullopt},
                    IntegerCase{"0x", std::nullopt}, IntegerCase{"$G", std::nullopt},
                    IntegerCase{"1.5", std::nullopt}, IntegerCase{"2147483648", std::nullopt},
                    IntegerCase{"-2147483649", std::nullopt},
                    IntegerCase{"$100000000", std::nullopt},
                    IntegerCase{"99999999999999999999999", std::nullopt}));

// The nine texts in dialog order: user, password, server, path and site, then photo width and
// height, then thumbnail width and height.
ConfigFields completeFields() {
    return {"user", "secret", "ftp.example", "/www", "http://site/", "800", "600", "150", "100"};
}

TEST(SalvarRule, NeedsEveryConnectionTextButNoSize) {
    EXPECT_TRUE(salvarEnabled(completeFields()));
    // Pointers to members let one loop empty each connection text in turn while the other eight
    // stay filled.
    std::string ConfigFields::*required[] = {&ConfigFields::User, &ConfigFields::Passwd,
                                             &ConfigFields::Server, &ConfigFields::Path,
                                             &ConfigFields::Site};
    for (auto member : required) {
        ConfigFields f = completeFields();
        f.*member = "";
        EXPECT_FALSE(salvarEnabled(f));
        f.*member = " ";
        // Only emptiness is checked, so a single blank is enough to allow a save.
        EXPECT_TRUE(salvarEnabled(f)) << "a blank counts as non-empty";
    }
    ConfigFields sizesEmpty = completeFields();
    sizesEmpty.LargImagem = sizesEmpty.AltImagem = sizesEmpty.LargThumb = sizesEmpty.AltThumb = "";
    // The four size texts do not count at all: all of them empty still allows a save.
    EXPECT_TRUE(salvarEnabled(sizesEmpty));
}

TEST(TakeOverFields, FillsBothRecordsFromTheDialogOrder) {
    Settings s;
    const ConfigFields f{" user ", "pw", "host", "/p", "site", "-10", "0", "$20", "0x10"};
    // nullopt means every size converted; "$20" and "0x10" give 32 and 16 by the hex rules shown
    // above.
    EXPECT_EQ(takeOverFields(f, s), std::nullopt);
    EXPECT_EQ(s.Config.Username, " user ") << "texts are not trimmed";
    EXPECT_EQ(s.Config.Password, "pw");
    EXPECT_EQ(s.Config.Hostname, "host");
    EXPECT_EQ(s.Config.BasePath, "/p");
    EXPECT_EQ(s.Config.BaseSite, "site");
    // Signs and zero pass unchanged, since no range check is made on the limits.
    EXPECT_EQ(s.ImageLimits.MaxImagem, -10);
    EXPECT_EQ(s.ImageLimits.MaxImagemH, 0);
    EXPECT_EQ(s.ImageLimits.MaxThumb, 32);
    EXPECT_EQ(s.ImageLimits.MaxThumbH, 16);
}

TEST(TakeOverFields, StopsAtTheFirstBadSizeKeepingTheOnesBefore) {
    Settings s;
    s.ImageLimits = {1, 2, 3, 4, 123};  // MaxImagem, MaxThumb, MaxImagemH, MaxThumbH
    ConfigFields f = completeFields();
    f.LargImagem = "900";
    f.AltImagem = "abc";
    f.LargThumb = "77";
    // Sizes convert in the order photo width, photo height, thumbnail width, thumbnail height. The
    // 900 is taken, "abc" stops the run, and MaxImagemH keeps 3. Both thumbnail limits keep 2 and
    // 4, even though "77" was valid.
    EXPECT_EQ(takeOverFields(f, s), "'abc' is not a valid integer value");
    // The connection texts were already copied when the size error came.
    EXPECT_EQ(s.Config.BaseSite, "http://site/");
    EXPECT_EQ(s.ImageLimits.MaxImagem, 900);
    EXPECT_EQ(s.ImageLimits.MaxImagemH, 3);
    EXPECT_EQ(s.ImageLimits.MaxThumb, 2) << "converted only after the photo height";
    EXPECT_EQ(s.ImageLimits.MaxThumbH, 4);
}

TEST(TakeOverFields, AnEmptySizeNamesAnEmptyText) {
    Settings s;
    ConfigFields f = completeFields();
    f.AltThumb = "";
    // The message quotes the text exactly as typed, so an empty field gives two quotes with
    // nothing between.
    EXPECT_EQ(takeOverFields(f, s), "'' is not a valid integer value");
}

TEST(FieldsFromSettings, RoundTripsThroughTheDialogTexts) {
    Settings s;
    s.Config = {"u", "p", "h", "b", "site"};
    // By the member order noted above, 640 and 480 are the photo width and height, and 120 and 90
    // are the thumbnail's; the four texts below show them in dialog order.
    s.ImageLimits = {640, 120, 480, 90, 123};
    const ConfigFields f = fieldsFromSettings(s);
    EXPECT_EQ(f.LargImagem, "640");
    EXPECT_EQ(f.AltImagem, "480");
    EXPECT_EQ(f.LargThumb, "120");
    EXPECT_EQ(f.AltThumb, "90");
    Settings back;
    EXPECT_EQ(takeOverFields(f, back), std::nullopt);
    EXPECT_EQ(back.Config.Username, "u");
    EXPECT_EQ(back.Config.BaseSite, "site");
    EXPECT_EQ(back.ImageLimits.MaxImagemH, 480);
    EXPECT_EQ(back.ImageLimits.MaxThumb, 120);
}

}  // namespace
}  // namespace pelicarta
