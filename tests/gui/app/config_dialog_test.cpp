// The server settings dialog: its field rules, the Salvar rule, and a size
// that is not a number when the dialog runs from the menu.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "platform/qt/qt_text.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"

namespace pelicarta::test {
namespace {

// All nine fields filled, the last four as numeric sizes, so Salvar starts enabled.
ConfigFields complete() {
    return {"user", "secret", "ftp.example", "/www", "http://site/", "800", "600", "150", "100"};
}

TEST(ConfigDialog, SalvarFollowsEveryChangeOfTheFiveConnectionFields) {
    TfrmConfig d;
    d.setFields(complete());
    EXPECT_TRUE(d.btnSalvar->isEnabled());
    // One required field at a time. Cleared, Salvar turns off; a single space turns it back on.
    // The old text is then put back, so only one field is ever empty.
    for (QLineEdit* required : {d.edtServer, d.edtUser, d.edtPasswd, d.edtPath, d.edtSite}) {
        const QString kept = required->text();
        required->clear();
        EXPECT_FALSE(d.btnSalvar->isEnabled()) << required->objectName().toStdString();
        QTest::keyClick(required, Qt::Key_Space);
        EXPECT_TRUE(d.btnSalvar->isEnabled()) << "a blank counts as text";
        required->setText(kept);
    }
    // Emptying all four sizes leaves Salvar on: only the five connection fields decide it.
    for (QLineEdit* size : {d.edtLargImagem, d.edtAltImagem, d.edtLargThumb, d.edtAltThumb})
        size->clear();
    EXPECT_TRUE(d.btnSalvar->isEnabled()) << "sizes take no part";
}

TEST(ConfigDialog, EnterDoesNothingWhileSalvarIsDisabledAndEscCancels) {
    TfrmConfig d;
    ConfigFields f = complete();
    // With Site empty Salvar is disabled, so Enter below must not accept. result() stays 0 because
    // the dialog never finished.
    f.Site.clear();
    d.setFields(f);
    d.show();
    QTest::keyClick(d.edtUser, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    QTest::keyClick(d.edtUser, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(ConfigDialog, FieldRules) {
    TfrmConfig d;
    d.setFields(complete());
    d.edtServer->clear();
    // Typed in mixed case, the server name is kept in lower case as it is typed.
    QTest::keyClicks(d.edtServer, QStringLiteral("FTP.Example.COM"));
    EXPECT_EQ(d.edtServer->text(), QStringLiteral("ftp.example.com"));
    const QString forty(40, QLatin1Char('a'));
    // Forty characters typed into each of these three stop at 30, while edtPath takes all forty.
    for (QLineEdit* limited : {d.edtUser, d.edtPasswd, d.edtLargImagem}) {
        limited->clear();
        QTest::keyClicks(limited, forty);
        EXPECT_EQ(limited->text().size(), 30) << limited->objectName().toStdString();
    }
    d.edtPath->clear();
    QTest::keyClicks(d.edtPath, forty);
    EXPECT_EQ(d.edtPath->text(), forty) << "no limit of its own";
    EXPECT_EQ(d.edtPasswd->echoMode(), QLineEdit::Password);
    // Size, title and two geometries are checked to the pixel.
    EXPECT_EQ(d.size(), QSize(382, 195));
    EXPECT_EQ(d.windowTitle(), toQString("Configura\xE7\xF5"
                                         "es"));
    EXPECT_EQ(d.edtSite->geometry(), QRect(112, 91, 258, 21));
    EXPECT_EQ(d.btnCancelar->geometry(), QRect(195, 169, 75, 25));
}

TEST(ConfigDialog, AStoredPasswordLongerThanTheLimitIsKeptWhole) {
    TfrmConfig d;
    ConfigFields f = complete();
    // The 30-character limit holds for typing only: a 40-character stored password given through
    // setFields comes back whole from fields().
    f.Passwd = std::string(40, 'p');
    d.setFields(f);
    EXPECT_EQ(d.fields().Passwd, f.Passwd);
}

// Keys as the keyboard user presses them: to whatever widget has the focus.
void press(QWidget& window, Qt::Key key) {
    // A failed ASSERT here returns from the helper only; the calling test goes on.
    QWidget* focus = window.focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

void activate(QWidget& window) {
    // Keys are sent to focusWidget(), which needs the dialog to be the active window, so this
    // waits until it is.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

struct KeyCase {
    const char* name;
    int tabsFromLastSize;  // Tabs pressed from the last size field (thumbnail height)
    Qt::Key key;
    // Whether the key must save the half-typed password.
    bool saves;
};

class ServerSettingsKeys : public ShellTest, public testing::WithParamInterface<KeyCase> {};

// A focused button takes Enter and Space; Enter in a text field presses Salvar.
TEST_P(ServerSettingsKeys, EnterAndSpacePressTheFocusedButton) {
    // The settings file is opened and EditConfig called directly, without the menu, so no access
    // code is asked.
    writeSettings();
    file = std::make_unique<SettingsFile>(dir.path(), ui, secrets);
    file->LoadConfig(settings);
    std::string focusedAtKey;
    driver.whenShown<TfrmConfig>([&](TfrmConfig& d) {
        activate(d);
        // Typed but not saved: it reaches the file only when the key saves; otherwise the stored
        // "segredo" stays.
        d.edtPasswd->setText(QStringLiteral("meio-digitada"));
        d.edtAltThumb->setFocus();
        // From the thumbnail height field, one Tab reaches btnSalvar and two reach btnCancelar, as
        // the last check confirms.
        for (int i = 0; i < GetParam().tabsFromLastSize; ++i) press(d, Qt::Key_Tab);
        focusedAtKey = d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "";
        press(d, GetParam().key);
        if (d.isVisible()) d.reject();  // the key did nothing: end the test's dialog
    });
    // Returns whether the dialog saved, which is compared with the case's expectation.
    const bool saved = EditConfig(settings, *file);
    EXPECT_EQ(saved, GetParam().saves);
    EXPECT_EQ(savedSettings().Config.Password, GetParam().saves ? "meio-digitada" : "segredo");
    EXPECT_EQ(focusedAtKey, GetParam().tabsFromLastSize == 0   ? "edtAltThumb"
                            : GetParam().tabsFromLastSize == 1 ? "btnSalvar"
                                                               : "btnCancelar");
}

INSTANTIATE_TEST_SUITE_P(Keys, ServerSettingsKeys,
                         testing::Values(KeyCase{"EnterOnCancelar", 2, Qt::Key_Return, false},
                                         KeyCase{"KeypadEnterOnCancelar", 2, Qt::Key_Enter, false},
                                         KeyCase{"SpaceOnCancelar", 2, Qt::Key_Space, false},
                                         KeyCase{"EnterOnSalvar", 1, Qt::Key_Return, true},
                                         KeyCase{"SpaceOnSalvar", 1, Qt::Key_Space, true},
                                         KeyCase{"EnterInAField", 0, Qt::Key_Return, true}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             // Names each instance after its case, for example EnterOnSalvar.
                             return std::string(info.param.name);
                         });

// XY53 passes the gate; Salvar is then pressed with a non-numeric image height.
TEST_F(ShellTest, FromTheMenuABadSizeShowsTheErrorBoxAndTheProgramGoesOn) {
    writeSettings();
    writePrefix("XY");
    TfrmPelicarta& w = openMainWindow();
    ui.shown.clear();
    driver.whenShown<TfrmAutentica>([](TfrmAutentica& d) {
        QTest::keyClicks(d.edtAutentica, QStringLiteral("XY53"));
        d.btnOk->click();
    });
    driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
        d.edtSite->setText(QStringLiteral("http://novo.example/"));
        d.edtLargImagem->setText(QStringLiteral("1024"));
        d.edtAltImagem->setText(QStringLiteral("abc"));
        d.btnSalvar->click();
    });
    control<QAction>(w, "mnuConfigServidor")->trigger();

    ASSERT_EQ(ui.shown.size(), 1u);
    // A single error box names the bad text, and the main window stays up.
    EXPECT_EQ(ui.shown[0].text, "'abc' is not a valid integer value.");
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(w.isVisible());
    // The site and the width of 1024 are changed in memory and written to the file, while the
    // height keeps the 480 it had and the thumbnail width its 120.
    EXPECT_EQ(w.settings().Config.BaseSite, "http://novo.example/") << "changed in place";
    const Settings saved = savedSettings();
    EXPECT_EQ(saved.Config.BaseSite, "http://novo.example/");
    EXPECT_EQ(saved.ImageLimits.MaxImagem, 1024);
    EXPECT_EQ(saved.ImageLimits.MaxImagemH, 480);
    EXPECT_EQ(saved.ImageLimits.MaxThumb, 120);
}

TEST_F(ShellTest, FromTheMenuAnEmptySizeNamesAnEmptyText) {
    writeSettings();
    writePrefix("XY");
    TfrmPelicarta& w = openMainWindow();
    ui.shown.clear();
    driver.whenShown<TfrmAutentica>([](TfrmAutentica& d) {
        QTest::keyClicks(d.edtAutentica, QStringLiteral("XY53"));
        d.btnOk->click();
    });
    driver.whenShown<TfrmConfig>([](TfrmConfig& d) {
        // An emptied thumbnail height is reported with empty quotes.
        d.edtAltThumb->clear();
        d.btnSalvar->click();
    });
    control<QAction>(w, "mnuConfigServidor")->trigger();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "'' is not a valid integer value.");
}

}  // namespace
}  // namespace pelicarta::test
