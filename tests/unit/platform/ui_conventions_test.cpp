/*
 * Checks the message-box helpers against FakeUi, which records each box it is asked to show and
 * answers confirmations from its queued list. The tests look only at what each helper asked the Ui
 * for.
 */
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

// The last byte is compared with '.': space and '!' sit below it and stay bare, while a high byte
// such as \xE9 counts as above it and gets the period. An empty text becomes just ".".
TEST(ApplicationErrorBox, AddsAPeriodUnlessTheLastCharacterIsAtMostAPeriod) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Connection refused", "Connection refused."},
        {"Done.", "Done."},
        {"Sem conex\xE3o", "Sem conex\xE3o."},
        {"ends with comma,", "ends with comma,"},   // ',' (2C) is below '.'
        {"ends with dash-", "ends with dash-"},     // '-' (2D)
        {"ends with slash/", "ends with slash/."},  // '/' (2F) is above '.'
        {"ends with space ", "ends with space "},
        {"ends with !", "ends with !"},
        {"", "."},
        {"accent \xE9", "accent \xE9."},
    };
    for (const auto& c : cases) EXPECT_EQ(withClosingPeriod(c.in), c.out) << c.in;
}

TEST(ApplicationErrorBox, UsesTheTitleAndTheErrorIcon) {
    test::FakeUi ui;
    // The text goes through withClosingPeriod, so "Falhou" is shown as "Falhou.".
    showApplicationError(ui, "Falhou");
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Falhou.");
    EXPECT_EQ(ui.shown[0].caption, "Transfer\xEAncia de Fotos via FTP");
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
}

TEST(Confirmation, OnlyYesGoesOn) {
    test::FakeUi ui;
    // FakeUi uses one answer per confirm call, in order, so both No and Cancel count as not going
    // on.
    ui.answers = {MsgResult::No, MsgResult::Cancel, MsgResult::Yes};
    EXPECT_FALSE(confirm(ui, "q", "c"));
    EXPECT_FALSE(confirm(ui, "q", "c"));
    EXPECT_TRUE(confirm(ui, "q", "c"));
    for (const auto& m : ui.shown) {
        EXPECT_EQ(m.icon, MsgIcon::Question);
        EXPECT_EQ(m.buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(m.defaultButton, MsgResult::No);
        EXPECT_TRUE(m.ownedByMainWindow);
    }
}

TEST(PlainMessage, HasNoIconAndOneButton) {
    test::FakeUi ui;
    showPlainMessage(ui, "x");
    EXPECT_EQ(ui.shown.at(0).icon, MsgIcon::None);
    EXPECT_EQ(ui.shown.at(0).caption, kApplicationTitle);
    // Unlike a confirmation, the plain message is not tied to the main window.
    EXPECT_FALSE(ui.shown.at(0).ownedByMainWindow);
}

}  // namespace
}  // namespace pelicarta
