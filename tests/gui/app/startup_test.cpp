// The three ways the program starts, and an error out of the first-run dialog.
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "app/startup.h"
#include "settings/zlib_container.h"
#include "tests/gui/app/shell_fixture.h"

namespace pelicarta::test {
namespace {

// Fills the five connection texts; without them Salvar stays disabled, as the first test checks.
void fillConnection(TfrmConfig& d) {
    d.edtUser->setText(QStringLiteral("fotos"));
    d.edtPasswd->setText(QStringLiteral("segredo"));
    d.edtServer->setText(QStringLiteral("ftp.example"));
    d.edtPath->setText(QStringLiteral("/www/fotos"));
    d.edtSite->setText(QStringLiteral("http://site.example/"));
}

// Packs text as settings data: the reader callback hands packSettings up to size bytes per call
// and returns 0 once at reaches the end, which ends the input. With a 60-byte text and a 4096-byte
// buffer, the first call copies 60 and the second returns 0. The writer appends each output chunk
// to stream.
std::string zlibStream(const std::string& text) {
    std::string stream;
    std::size_t at = 0;
    packSettings(
        [&](char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, text.size() - at);
            std::memcpy(buffer, text.data() + at, n);
            at += n;
            return n;
        },
        [&](const char* data, std::size_t size) { stream.append(data, size); });
    return stream;
}

class Startup : public ShellTest {
protected:
    bool mainWindowShown = false;
    void closeMainWindowWhenShown() {
        // Records that the main window appeared and closes it, so the event loop ends and
        // runProgram returns.
        driver.whenShown<TfrmPelicarta>(
            [this](TfrmPelicarta& w) {
                mainWindowShown = true;
                w.close();
            },
            false);
    }
};

// With no settings file the access gate is never reached and the two load messages come before the
// dialog.
TEST_F(Startup, NoSettingsAsksForThemAndCancelEndsWithZero) {
    bool gateShown = false;
    driver.whenShown<TfrmAutentica>(
        [&](TfrmAutentica& d) {
            gateShown = true;
            d.close();
        },
        false);
    driver.whenShown<TfrmConfig>([&](TfrmConfig& d) {
        EXPECT_FALSE(d.btnSalvar->isEnabled()) << "no connection texts yet";
        d.btnCancelar->click();
    });
    closeMainWindowWhenShown();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_FALSE(mainWindowShown);
    EXPECT_FALSE(gateShown);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{kLoadFailed, kLoadFailed}));
    // Cancelling the first-run dialog leaves the folder untouched.
    EXPECT_FALSE(dir.exists("Pelicarta.plc")) << "nothing is written";
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

TEST_F(Startup, NoSettingsSalvarSavesAndOpensTheMainWindow) {
    driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
        fillConnection(d);
        d.edtLargImagem->setText(QStringLiteral("800"));
        ASSERT_TRUE(d.btnSalvar->isEnabled());
        d.btnSalvar->click();
    });
    closeMainWindowWhenShown();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(mainWindowShown);
    // A successful save adds no box of its own to the two load messages.
    EXPECT_EQ(ui.texts().size(), 2u) << "the two load messages only";
    const Settings s = savedSettings();
    EXPECT_EQ(s.Config.BaseSite, "http://site.example/");
    EXPECT_EQ(s.Config.Password, "segredo");
    EXPECT_EQ(s.ImageLimits.MaxImagem, 800);
}

// A settings file that loads but has an empty site address opens the dialog with the saved texts
// and without the load messages.
TEST_F(Startup, EmptySiteAddressAsksWithoutTheLoadMessages) {
    writeSettings("");
    driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
        EXPECT_EQ(d.edtUser->text(), QStringLiteral("fotos"));
        EXPECT_EQ(d.edtSite->text(), QString());
        d.close();  // the close box cancels like Cancelar
    });
    closeMainWindowWhenShown();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_FALSE(mainWindowShown);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Startup, SiteAddressSetOpensTheMainWindowDirectly) {
    writeSettings();
    bool dialogShown = false;
    driver.whenShown<TfrmConfig>(
        [&](TfrmConfig& d) {
            dialogShown = true;
            d.reject();
        },
        false);
    TSitePaths pathsAtCreation;
    closeMainWindowWhenShown();
    // The callback runs as the window is created, so the paths it reads are the ones the window
    // starts with.
    EXPECT_EQ(runProgram([&](TfrmPelicarta& w) { pathsAtCreation = w.sitePaths(); }), 0);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(pathsAtCreation.Galeria, "galerias.php");
    EXPECT_EQ(pathsAtCreation.Thumb, "thumbs");
}

TEST_F(Startup, SizeThatIsNotANumberSavesTheTextsAndEndsWithOne) {
    QString heightBefore;
    driver.whenShown<TfrmConfig>([&](TfrmConfig& d) {
        fillConnection(d);
        heightBefore = d.edtAltImagem->text();
        d.edtLargImagem->setText(QStringLiteral("640"));
        d.edtAltImagem->setText(QStringLiteral("abc"));
        d.edtLargThumb->setText(QStringLiteral("99"));
        d.btnSalvar->click();
    });
    closeMainWindowWhenShown();
    // A size that fails to convert ends the program with 1 instead of opening the main window.
    EXPECT_EQ(runProgram(), 1);
    EXPECT_FALSE(mainWindowShown);
    // Two load messages, then the conversion error.
    ASSERT_EQ(ui.shown.size(), 3u);
    const MessageBoxRequest& last = ui.shown.back();
    EXPECT_EQ(last.text, "'abc' is not a valid integer value.");
    EXPECT_EQ(last.icon, MsgIcon::Error);
    EXPECT_EQ(last.caption, kApplicationTitle);

    const Settings s = savedSettings();
    EXPECT_EQ(s.Config.BaseSite, "http://site.example/");
    EXPECT_EQ(s.Config.Hostname, "ftp.example");
    // Sizes are converted in field order: the width before the bad height is saved, the height
    // keeps its earlier value and the thumbnail width after it is not taken.
    EXPECT_EQ(s.ImageLimits.MaxImagem, 640);
    EXPECT_EQ(std::to_string(s.ImageLimits.MaxImagemH), heightBefore.toStdString());
    EXPECT_NE(s.ImageLimits.MaxThumb, 99) << "sizes after the bad one are not converted";

    // The next start opens the main window directly: the site address is set now.
    ui.shown.clear();
    closeMainWindowWhenShown();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_TRUE(ui.shown.empty());
}

// A damaged settings file does not stop the program from starting: the
// first-run dialog's save keeps the file aside and writes the new settings,
// and the next start opens the main window directly.
TEST_F(Startup, ADamagedSettingsFileIsKeptAsideAndTheProgramStarts) {
    std::string randomBytes;
    // The same bytes on every run, so a failing case can be repeated exactly.
    for (int i = 0; i < 2000; ++i) randomBytes += static_cast<char>((i * 7919 + 13) % 251);
    const std::string stream =
        zlibStream("[Connection]\r\nUsername=antigo\r\nBaseSite=http://a/\r\n");
    struct Case {
        const char* what;
        std::string plc;
    };
    const Case cases[] = {
        {"a stream cut short of its site address", stream.substr(0, 12)},
        {"random bytes", randomBytes},
        {"an empty file", std::string()},
        {"a whole stream of random bytes", zlibStream(randomBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kept-aside copy from the previous case is removed, so each case expects its own copy
        // under the same name ending in -1.
        std::filesystem::remove_all(dir.file("Pelicarta.plc.danificado-1"));
        dir.write("Pelicarta.plc", c.plc);
        ui.shown.clear();
        mainWindowShown = false;
        driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
            fillConnection(d);
            d.btnSalvar->click();
        });
        closeMainWindowWhenShown();
        EXPECT_EQ(runProgram(), 0);
        EXPECT_TRUE(mainWindowShown);
        // Whatever boxes appear are only load messages; the damaged file raises no other text.
        for (const std::string& text : ui.texts()) EXPECT_EQ(text, kLoadFailed);
        EXPECT_TRUE(dir.read("Pelicarta.plc.danificado-1") == c.plc) << "kept aside byte for byte";
        EXPECT_EQ(savedSettings().Config.BaseSite, "http://site.example/");

        // A second start over the newly written file must open the main window with no boxes at
        // all.
        ui.shown.clear();
        mainWindowShown = false;
        closeMainWindowWhenShown();
        EXPECT_EQ(runProgram(), 0);
        EXPECT_TRUE(mainWindowShown);
        EXPECT_TRUE(ui.shown.empty());
    }
}

TEST_F(Startup, AnAbandonedSettingsWriteEndsWithALastErrorBoxAndOne) {
    driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
        fillConnection(d);
        d.btnSalvar->click();
    });
    closeMainWindowWhenShown();
    // A folder that does not exist: nothing can be written there.
    const int exitCode = runPelicarta({dir.file("nao-existe"), ui, clock, secrets, {}});
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(mainWindowShown);
    ASSERT_GE(ui.shown.size(), 2u);
    // The write failure's own box comes just before the closing box, which is the last one shown.
    const MessageBoxRequest& write = ui.shown[ui.shown.size() - 2];
    EXPECT_EQ(write.text, kSettingsWriteFailed);
    const MessageBoxRequest& last = ui.shown.back();
    EXPECT_EQ(last.text,
              "As configura\xE7\xF5"
              "es n\xE3o puderam ser salvas e o programa ser\xE1 encerrado. "
              "Corrija o problema indicado na mensagem anterior e abra o programa de novo.");
    EXPECT_EQ(last.icon, MsgIcon::Error);
    EXPECT_EQ(last.buttons, MsgButtons::Ok);
    EXPECT_EQ(last.caption, kApplicationTitle);
}

}  // namespace
}  // namespace pelicarta::test
