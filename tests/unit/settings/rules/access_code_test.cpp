/*
 * Checks the daily access code and the gate that asks for it. accessCodeFor upper-cases the prefix
 * and appends the day and then the month, neither padded with zeros. AccessGate compares each
 * typed text with the code for the clock's date at that check. Attempts are counted from start(),
 * and each wrong entry is reported through FakeUi.
 */
#include "settings/access_code.h"

#include <gtest/gtest.h>

#include "tests/support/doubles.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

TEST(AccessCode, DayThenMonthWithoutLeadingZeros) {
    // Day 5 and month 3 give "53", and day 31 and month 12 give "3112", so codes differ in length
    // from day to day.
    EXPECT_EQ(accessCodeFor("XY", {2026, 3, 5}), "XY53");
    EXPECT_EQ(accessCodeFor("XY", {2026, 12, 31}), "XY3112");
    EXPECT_EQ(accessCodeFor("XY", {2026, 1, 10}), "XY101");
    EXPECT_EQ(accessCodeFor("xy", {2026, 1, 1}), "XY11") << "the field forces upper case";
}

class Gate : public testing::Test {
protected:
    test::FakeUi ui;
    // The fixed date, day 5 of month 3, makes the code of the day "XY53" for every test here.
    test::FixedClock clock{{2026, 3, 5}};
};

TEST_F(Gate, AcceptsTodaysCodeFirstTime) {
    AccessGate gate("XY", clock, ui);
    gate.start();
    EXPECT_EQ(gate.check("XY53"), AccessGate::Outcome::Accepted);
    // A right code on the first try shows no message at all.
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Gate, CaseCountsAndYesterdayIsWrong) {
    AccessGate gate("XY", clock, ui);
    gate.start();
    EXPECT_EQ(gate.check("xy53"), AccessGate::Outcome::TryAgain);
    EXPECT_EQ(gate.check("XY43"), AccessGate::Outcome::TryAgain);
    // The count names the try about to be made: after two wrong checks it stands at 3.
    EXPECT_EQ(gate.attempts(), 3);
    ASSERT_EQ(ui.shown.size(), 2u);
    // Only the prefix is upper-cased by accessCodeFor; the typed text is compared as typed, so
    // "xy53" fails.
    EXPECT_EQ(ui.shown[0].text, "Autentica\xE7\xE3o incorreta. Tente novamente.");
    EXPECT_EQ(ui.shown[0].caption, kApplicationTitle);
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(gate.check("XY53"), AccessGate::Outcome::Accepted) << "two wrong, then right";
}

TEST_F(Gate, ThirdWrongCodeShowsItsMessageThenRefuses) {
    AccessGate gate("XY", clock, ui);
    gate.start();
    EXPECT_EQ(gate.check("A"), AccessGate::Outcome::TryAgain);
    EXPECT_EQ(gate.check("B"), AccessGate::Outcome::TryAgain);
    // The third wrong code still shows its message, which makes three in all, and then gives
    // Refused instead of TryAgain.
    EXPECT_EQ(gate.check("C"), AccessGate::Outcome::Refused);
    EXPECT_EQ(ui.shown.size(), 3u);
    gate.start();
    EXPECT_EQ(gate.attempts(), 1) << "every Authenticate starts again at 1";
}

TEST_F(Gate, WithoutAPrefixNoCodeIsAccepted) {
    // With an empty prefix even "53", the bare code of the day, is turned down, as is empty input.
    AccessGate gate("", clock, ui);
    gate.start();
    EXPECT_EQ(gate.check("53"), AccessGate::Outcome::TryAgain);
    EXPECT_EQ(gate.check(""), AccessGate::Outcome::TryAgain);
}

TEST_F(Gate, TheCodeFollowsTheClockAtEachCheck) {
    AccessGate gate("XY", clock, ui);
    gate.start();
    EXPECT_EQ(gate.check("XY53"), AccessGate::Outcome::Accepted);
    // Moving the clock after an accepted check changes the expected code, because the date is read
    // at every check.
    clock.date = {2026, 3, 6};
    EXPECT_EQ(gate.check("XY53"), AccessGate::Outcome::TryAgain);
    EXPECT_EQ(gate.check("XY63"), AccessGate::Outcome::Accepted);
}

}  // namespace
}  // namespace pelicarta
