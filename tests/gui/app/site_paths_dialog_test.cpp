// The modeless site paths dialog.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/site_paths_dialog.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"

namespace pelicarta::test {
namespace {

class SitePathsDialog : public ShellTest {
protected:
    // Every case starts from paths galerias.php, insere.php?g=, &f= and thumbs, which the
    // expectations below compare against.
    void SetUp() override { writeSettings(); }
    TUfrmConfigPelic& openDialog() {
        // Reuses the window once it is open, so calling this again triggers the menu action on the
        // same window and reaches the same dialog object.
        TfrmPelicarta& w = window ? *window : openMainWindow();
        control<QAction>(w, "mnuConfigPelicarta")->trigger();
        // The dialog is looked up by object name among the window's children; the returned
        // reference stays valid across calls.
        return *control<TUfrmConfigPelic>(w, "UfrmConfigPelic");
    }
};

TEST_F(SitePathsDialog, ShowsTheFileAndSavesWhatIsTyped) {
    TUfrmConfigPelic& d = openDialog();
    ASSERT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    EXPECT_TRUE(window->isEnabled()) << "the main window stays usable";
    EXPECT_EQ(d.edtGaleria->text(), QStringLiteral("galerias.php"));
    EXPECT_EQ(d.edtInsere->text(), QStringLiteral("insere.php?g="));
    EXPECT_EQ(d.edtFoto->text(), QStringLiteral("&f="));
    EXPECT_EQ(d.edtThumb->text(), QStringLiteral("thumbs"));
    // The focus starting on Salvar is why Return with no Tab saves in the key test below.
    EXPECT_EQ(d.focusWidget(), d.btnSalvar);

    d.edtGaleria->setText(QStringLiteral("lista.php"));
    d.edtThumb->setText(QString());
    d.btnSalvar->click();
    EXPECT_FALSE(d.isVisible());
    const TSitePaths saved = savedSitePaths();
    EXPECT_EQ(saved.Galeria, "lista.php");
    EXPECT_EQ(saved.Insere, "insere.php?g=");
    EXPECT_EQ(saved.Thumb, "");
    // The window keeps the paths it read when it was created; only the file changes.
    EXPECT_EQ(window->sitePaths().Galeria, "galerias.php") << "takes effect at the next start";
    EXPECT_EQ(savedSettings().Config.BaseSite, "http://site.example/") << "other sections kept";

    // Opening it again while hidden reads the file once more, so the field shows what was saved.
    openDialog();
    EXPECT_EQ(d.edtGaleria->text(), QStringLiteral("lista.php"));
}

// The focus starts on Salvar; one Tab reaches Cancelar.
TEST_F(SitePathsDialog, EnterAndSpacePressTheFocusedButton) {
    struct Case {
        int tabs;
        Qt::Key key;
        bool saves;
    };
    // One Tab lands on Cancelar, so Return, Enter and Space all cancel there; with zero or three
    // Tabs, Return still saves.
    const Case cases[] = {{1, Qt::Key_Return, false},
                          {1, Qt::Key_Enter, false},
                          {1, Qt::Key_Space, false},
                          {0, Qt::Key_Return, true},
                          {3, Qt::Key_Return, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tabs " << c.tabs << " key " << c.key);
        TUfrmConfigPelic& d = openDialog();
        d.activateWindow();
        // The dialog must be the active window before the Tab and key clicks below, which go to
        // its current focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // A different text per case, so a save left over from an earlier case cannot satisfy this
        // one.
        const QString typed = QStringLiteral("digitado%1.php").arg(++n);
        d.edtGaleria->setText(typed);
        // Read from the file before the keys, so a cancelling key is checked against what was on
        // disk.
        const std::string before = savedSitePaths().Galeria;
        for (int i = 0; i < c.tabs; ++i) QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(d.focusWidget(), c.key);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(savedSitePaths().Galeria, c.saves ? typed.toStdString() : before);
    }
}

TEST_F(SitePathsDialog, ShowingItAgainWhileVisibleKeepsTheTyping) {
    TUfrmConfigPelic& d = openDialog();
    d.edtFoto->setText(QStringLiteral("em edicao"));
    openDialog();
    // Showing it while already visible does not reload the fields from the file.
    EXPECT_EQ(d.edtFoto->text(), QStringLiteral("em edicao"));
}

struct HideCase {
    const char* how;
    std::function<void(TUfrmConfigPelic&)> hide;
};

TEST_F(SitePathsDialog, CancelarEscAndTheCloseBoxHideWithoutWriting) {
    const HideCase table[] = {
        {"Cancelar", [](TUfrmConfigPelic& d) { d.btnCancelar->click(); }},
        {"Esc", [](TUfrmConfigPelic& d) { QTest::keyClick(d.edtInsere, Qt::Key_Escape); }},
        {"close box", [](TUfrmConfigPelic& d) { d.close(); }},
    };
    for (const HideCase& c : table) {
        TUfrmConfigPelic& d = openDialog();
        d.edtInsere->setText(QStringLiteral("mudado"));
        c.hide(d);
        EXPECT_FALSE(d.isVisible()) << c.how;
        // None of the three ways of hiding writes the file.
        EXPECT_EQ(savedSitePaths().Insere, "insere.php?g=") << c.how;
        openDialog();
        EXPECT_EQ(d.edtInsere->text(), QStringLiteral("insere.php?g=")) << c.how << ": read again";
        // Hidden again, so that the next row starts from a hidden dialog, as the first did.
        c.hide(d);
    }
}

TEST_F(SitePathsDialog, EnterInAFieldSaves) {
    TUfrmConfigPelic& d = openDialog();
    d.edtInsere->setText(QStringLiteral("novo.php?g="));
    // Return inside a line edit acts as Salvar.
    QTest::keyClick(d.edtInsere, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(savedSitePaths().Insere, "novo.php?g=");
}

}  // namespace
}  // namespace pelicarta::test
