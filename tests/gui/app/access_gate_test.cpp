// The server settings command: the access-code dialog in front of the server
// settings dialog, driven through the real windows with a fixed date (5 March).
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "settings/access_code.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"

namespace pelicarta::test {
namespace {

// One run of the menu command: the prefix stored before the window opens, the codes typed in
// order, whether the settings dialog must open and how many wrong-code messages must appear.
struct GateCase {
    const char* label;
    const char* prefix;              // stored for the installation; "" = none
    std::vector<const char*> typed;  // typed one after another, each followed by Ok
    bool settingsOpen;
    int wrongMessages;
};

class AccessGateCommand : public ShellTest, public testing::WithParamInterface<GateCase> {};

TEST_P(AccessGateCommand, OpensTheServerSettingsOnlyAfterTheDaysCode) {
    const GateCase& c = GetParam();
    writeSettings();
    // Only a non-empty prefix is written, so the last case runs with no prefix stored at all.
    if (*c.prefix) writePrefix(c.prefix);
    TfrmPelicarta& w = openMainWindow();
    // Messages from opening the window are dropped, so the count checked below holds only those of
    // the gate.
    ui.shown.clear();

    bool settingsOpened = false;
    driver.whenShown<TfrmAutentica>([&](TfrmAutentica& d) {
        // A wrong code may close the dialog; the loop then stops. So in the three-wrong case the
        // fourth, right code is never typed: three messages and no settings dialog.
        for (const char* code : c.typed) {
            if (!d.isVisible()) break;
            // Cleared first, so each code is typed alone and not appended to the one before.
            d.edtAutentica->clear();
            QTest::keyClicks(d.edtAutentica, QString::fromLatin1(code));
            QTest::keyClick(d.edtAutentica, Qt::Key_Return);
        }
        // Acts as the close box when the dialog is still open after the last code, as in the
        // yesterday's-code case.
        if (d.isVisible()) d.close();
    });
    driver.whenShown<TfrmConfig>(
        [&](TfrmConfig& d) {
            settingsOpened = true;
            // Rejected, so the command ends without saving anything.
            d.reject();
        },
        c.settingsOpen);
    control<QAction>(w, "mnuConfigServidor")->trigger();

    EXPECT_EQ(settingsOpened, c.settingsOpen) << c.label;
    EXPECT_EQ(static_cast<int>(ui.shown.size()), c.wrongMessages) << c.label;
    for (const auto& m : ui.shown) EXPECT_EQ(m.text, kWrongCodeMessage);
}

// With the date fixed at 5 March, the cases take XY53 as the day's code for prefix XY. Case does
// not matter. XY43 (yesterday) and XY0503 are refused, and with no prefix stored the bare 53 is
// refused too.
INSTANTIATE_TEST_SUITE_P(
    Codes, AccessGateCommand,
    testing::Values(GateCase{"right code", "XY", {"XY53"}, true, 0},
                    GateCase{"typed in lower case", "XY", {"xy53"}, true, 0},
                    GateCase{"yesterday's code, then close box", "XY", {"XY43"}, false, 1},
                    GateCase{"two wrong, then right", "XY", {"XY43", "XY0503", "XY53"}, true, 2},
                    GateCase{"three wrong", "XY", {"XY43", "A", "XY053", "XY53"}, false, 3},
                    GateCase{"no prefix set", "", {"53"}, false, 1}));

// The settings file changed under the running program: the gate still comes
// first, with no message of the settings file before it, and a plain
// "Pelicarta.ini" left beside the executable is not taken in to find the code.
struct FileChange {
    const char* label;
    bool removePlc;
    const char* plcBytes;  // written over "Pelicarta.plc" when set
    bool plantIni;
    const char* typed;
    bool settingsOpen;
};

class GateFirst : public ShellTest, public testing::WithParamInterface<FileChange> {};

TEST_P(GateFirst, TheGateComesBeforeAnyReadingOfTheSettingsFile) {
    const FileChange& c = GetParam();
    writeSettings();
    writePrefix("XY");
    TfrmPelicarta& w = openMainWindow();
    ui.shown.clear();
    // Removing or overwriting the .plc file takes away the stored prefix XY, so in those cases
    // even XY53 is refused.
    if (c.removePlc) std::remove(dir.file("Pelicarta.plc").c_str());
    if (c.plcBytes) dir.write("Pelicarta.plc", c.plcBytes);
    const std::string plcBefore = dir.read("Pelicarta.plc");
    const std::string planted = "[Acesso]\r\nPrefixo=QQ\r\n";
    if (c.plantIni) dir.write("Pelicarta.ini", planted);

    // 99 is a value the check below cannot accept, so a gate that never appears fails the test.
    std::size_t messagesBeforeGate = 99;
    bool iniKeptAtGate = false;
    bool settingsOpened = false;
    driver.whenShown<TfrmAutentica>([&](TfrmAutentica& d) {
        messagesBeforeGate = ui.shown.size();
        // True at once when nothing was planted. Otherwise, read while the gate is on screen, both
        // files must still hold exactly what they held before the command.
        iniKeptAtGate =
            !c.plantIni || (dir.exists("Pelicarta.ini") && dir.read("Pelicarta.ini") == planted &&
                            dir.read("Pelicarta.plc") == plcBefore);
        QTest::keyClicks(d.edtAutentica, QString::fromLatin1(c.typed));
        QTest::keyClick(d.edtAutentica, Qt::Key_Return);
        if (d.isVisible()) d.close();
    });
    driver.whenShown<TfrmConfig>(
        [&](TfrmConfig& d) {
            settingsOpened = true;
            d.reject();
        },
        c.settingsOpen);
    control<QAction>(w, "mnuConfigServidor")->trigger();

    EXPECT_EQ(messagesBeforeGate, 0u) << c.label;
    EXPECT_TRUE(iniKeptAtGate) << c.label;
    EXPECT_EQ(settingsOpened, c.settingsOpen) << c.label;
    // When the settings stay closed, the single message is the wrong code, with no complaint about
    // a missing or damaged file.
    if (!c.settingsOpen) {
        ASSERT_EQ(ui.shown.size(), 1u) << c.label;
        EXPECT_EQ(ui.shown[0].text, kWrongCodeMessage) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, GateFirst,
    testing::Values(
        FileChange{"file removed", true, nullptr, false, "XY53", false},
        FileChange{"file damaged", false, "isto nao e zlib", false, "XY53", false},
        FileChange{"plain file planted, its prefix", false, nullptr, true, "QQ53", false},
        FileChange{"plain file planted, the stored prefix", false, nullptr, true, "XY53", true},
        FileChange{"file removed, plain file planted", true, nullptr, true, "QQ53", false}));

// The gate also guards actPrefConfig. No prefix is written, since only the dialog's own behaviour
// is checked here.
TEST_F(ShellTest, AccessDialogIgnoresEscAndMasksTheCode) {
    writeSettings();
    TfrmPelicarta& w = openMainWindow();
    bool stillShownAfterEsc = false;
    driver.whenShown<TfrmAutentica>([&](TfrmAutentica& d) {
        EXPECT_EQ(d.edtAutentica->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.size(), QSize(221, 96));
        EXPECT_EQ(d.focusWidget(), d.edtAutentica);
        // Escape goes to the dialog itself and must leave it open, so the test closes it.
        QTest::keyClick(&d, Qt::Key_Escape);
        stillShownAfterEsc = d.isVisible();
        d.close();
    });
    control<QAction>(w, "actPrefConfig")->trigger();
    EXPECT_TRUE(stillShownAfterEsc);
}

}  // namespace
}  // namespace pelicarta::test
