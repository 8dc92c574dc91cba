// The "Conexão" dialog: its choice and examples, its keys, the menu command
// behind the access code, a failed save, and a change made during a run.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/access_dialog.h"
#include "app/connection_dialog.h"
#include "app/qt_connection_checks.h"
#include "platform/errors.h"
#include "platform/op_runner.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"
#include "queue/photo_queue.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/support/posting_http.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

using L = ThumbFolderLayout;

// For each stored layout only its radio is checked and conexao() returns it. Both examples are
// built from the base path and thumbnail name given to the constructor, with 12 in the place of a
// folder.
TEST(ConnectionDialog, ShowsTheStoredChoiceWithAnExampleOfEachLayout) {
    for (const L stored : {L::Backslash, L::Subfolder}) {
        TfrmConexao d("/www/fotos", "mini");
        d.setConexao({stored});
        EXPECT_EQ(d.rbtBarraInvertida->isChecked(), stored == L::Backslash);
        EXPECT_EQ(d.rbtSubpasta->isChecked(), stored == L::Subfolder);
        EXPECT_EQ(d.conexao().PastaMiniaturas, stored);
        EXPECT_EQ(d.lblExemploBarra->text(), QStringLiteral("ex.: /www/fotos/12\\mini"));
        EXPECT_EQ(d.lblExemploSubpasta->text(), QStringLiteral("ex.: /www/fotos/12/mini"));
    }
    // With an empty base path and name, the path part disappears and "thumbs" takes the name's
    // place, giving /12\thumbs.
    TfrmConexao d("", "");
    EXPECT_EQ(d.windowTitle(), toQString("Conex\xE3o"));
    EXPECT_EQ(d.lblExemploBarra->text(), QStringLiteral("ex.: /12\\thumbs"))
        << "a name stands in for no Thumb";
    // A click changes what conexao() returns at once, without any saving.
    d.rbtSubpasta->click();
    EXPECT_EQ(d.conexao().PastaMiniaturas, L::Subfolder);
}

TEST(ConnectionDialog, SecurityAndModeShowTheStoredValuesAndAreChosenApart) {
    using S = ConnectionSecurity;
    using M = DataConnectionMode;
    // All four pairs of security and mode: each pair shows as stored and comes back through
    // conexao(), while the Subfolder layout stays checked, so the three groups of radios are set
    // apart.
    for (const S security : {S::None, S::ExplicitFtps}) {
        for (const M mode : {M::Active, M::Passive}) {
            TfrmConexao d("/fotos", "thumbs");
            TConexao stored;
            stored.PastaMiniaturas = L::Subfolder;
            stored.Seguranca = security;
            stored.Modo = mode;
            d.setConexao(stored);
            EXPECT_EQ(d.rbtFtps->isChecked(), security == S::ExplicitFtps);
            EXPECT_EQ(d.rbtSemSeguranca->isChecked(), security == S::None);
            EXPECT_EQ(d.rbtPassivo->isChecked(), mode == M::Passive);
            EXPECT_EQ(d.rbtAtivo->isChecked(), mode == M::Active);
            EXPECT_TRUE(d.rbtSubpasta->isChecked())
                << "the three choices do not exclude each other";
            EXPECT_EQ(d.conexao().Seguranca, security);
            EXPECT_EQ(d.conexao().Modo, mode);
        }
    }
    TfrmConexao d("/fotos", "thumbs");
    // Starts from an empty TConexao; clicking FTPS and Passive leaves the Backslash layout
    // checked.
    d.setConexao({});
    d.rbtFtps->click();
    d.rbtPassivo->click();
    EXPECT_TRUE(d.rbtBarraInvertida->isChecked());
    EXPECT_EQ(d.conexao().Seguranca, S::ExplicitFtps);
    EXPECT_EQ(d.conexao().Modo, M::Passive);
    EXPECT_EQ(d.conexao().PastaMiniaturas, L::Backslash);
    EXPECT_TRUE(d.rbtFtps->text().startsWith(QStringLiteral("FTPS")));
    EXPECT_TRUE(d.rbtPassivo->text().startsWith(QStringLiteral("Passivo")));
    // The trust button stays hidden until a refused certificate is given.
    EXPECT_FALSE(d.btnConfiar->isVisibleTo(&d)) << "no refused certificate";
}

TEST(ConnectionDialog, SimultaneosShowsTheStoredNumberAndKeepsWithinOneToFour) {
    // The values 1, 2 and 4 pass through the spin box unchanged, with the mode set alongside them.
    for (const std::int32_t stored : {1, 2, 4}) {
        TfrmConexao d("/fotos", "thumbs");
        TConexao c;
        c.Modo = DataConnectionMode::Passive;
        c.Simultaneos = stored;
        d.setConexao(c);
        EXPECT_EQ(d.spnSimultaneos->value(), stored);
        EXPECT_EQ(d.conexao().Simultaneos, stored);
        EXPECT_EQ(d.conexao().Modo, DataConnectionMode::Passive);
    }
    TfrmConexao d("/fotos", "thumbs");
    d.setConexao({});
    d.spnSimultaneos->setFocus();
    // Six steps up and then six down hit both ends, 4 and 1, while the mode left at its default,
    // Active, is untouched.
    for (int i = 0; i < 6; ++i) QTest::keyClick(d.spnSimultaneos, Qt::Key_Up);
    EXPECT_EQ(d.conexao().Simultaneos, 4) << "no more than four";
    for (int i = 0; i < 6; ++i) QTest::keyClick(d.spnSimultaneos, Qt::Key_Down);
    EXPECT_EQ(d.conexao().Simultaneos, 1) << "no fewer than one";
    EXPECT_EQ(d.conexao().Modo, DataConnectionMode::Active)
        << "the other choices stay as they were";
}

TEST(ConnectionDialog, ARefusedCertificateIsOfferedOnlyForTheConfiguredHost) {
    const std::string fp(95, 'A');
    TfrmConexao d("/fotos", "thumbs");
    d.setConexao({});
    // The certificate's host must match the configured hostname. outro.example does not.
    // ftp.example matches FTP.Example:2121, so both case and port are ignored.
    d.setRefusedCertificate("ftp.example:2121", RefusedCertificate{"outro.example", fp, false});
    EXPECT_FALSE(d.btnConfiar->isVisibleTo(&d));
    d.setRefusedCertificate("FTP.Example:2121", RefusedCertificate{"ftp.example", fp, false});
    ASSERT_TRUE(d.btnConfiar->isVisibleTo(&d));
    EXPECT_TRUE(d.lblCertificado->text().contains(toQString(fp)));
    EXPECT_TRUE(d.conexao().Confiaveis.empty()) << "nothing trusted before the button";
    // Trust is recorded under the certificate's host only after the click, and the button is then
    // disabled.
    d.btnConfiar->click();
    EXPECT_EQ(d.conexao().Confiaveis, (std::map<std::string, std::string>{{"ftp.example", fp}}));
    EXPECT_FALSE(d.btnConfiar->isEnabled());
}

// Checks that end when the test says: each start is kept with its options
// until finish() hands it its steps; a cancelled one is dropped.
class HeldChecks : public ConnectionChecks {
public:
    // Everything one start received, kept in the order of the calls.
    struct Started {
        TConfig config;
        TConexao conexao;
        TSitePaths sitePaths;
        Done done;  // none once cancelled
    };
    // Ids are 1-based: the first start returns 1 and the second 2, one more than the index in
    // started.
    Id start(const TConfig& config, const TConexao& conexao, const TSitePaths& sitePaths,
             Done done) override {
        started.push_back({config, conexao, sitePaths, std::move(done)});
        return started.size();
    }
    void cancel(Id id) override {
        cancelled.push_back(id);
        // An id outside 1..started.size() is recorded but clears no callback.
        if (id >= 1 && id <= started.size()) started[id - 1].done = nullptr;
    }
    // Ends the last check started; false when it was cancelled.
    bool finish(const std::vector<CheckStep>& steps) {
        // exchange empties the callback, so a check ends at most once and a second finish on it
        // returns false. started must not be empty here.
        Done done = std::exchange(started.back().done, nullptr);
        if (!done) return false;
        done(steps);
        return true;
    }
    std::vector<Started> started;
    std::vector<Id> cancelled;
};

TEST(ConnectionDialog, TestarConexaoUsesTheChoicesShownAndOffersTheRefusedCertificate) {
    const std::string fp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
                           "89:AB:CD:EF:01:23:45:67:89";
    TfrmConexao d("/fotos", "thumbs");
    d.setConexao({});
    // Testar stays off until setChecks supplies the checks and the config.
    EXPECT_FALSE(d.btnTestar->isEnabled()) << "no checks";
    HeldChecks checks;
    const TConfig config{"fotografo", "s3nha", "FTP.example:21", "/fotos", "http://site/"};
    d.setChecks(&checks, config, {"galerias", "insere?g=", "&f=", "mini"});
    ASSERT_TRUE(d.btnTestar->isEnabled());
    // The check must receive the radios as clicked, not as stored: FTPS and Passive here, with the
    // hostname exactly as given, upper case and port included.
    d.rbtFtps->click();
    d.rbtPassivo->click();
    d.btnTestar->click();

    // Under way: the button waits for the result; the dialog goes on.
    ASSERT_EQ(checks.started.size(), 1u);
    EXPECT_EQ(checks.started[0].conexao.Seguranca, ConnectionSecurity::ExplicitFtps);
    EXPECT_EQ(checks.started[0].conexao.Modo, DataConnectionMode::Passive);
    EXPECT_EQ(checks.started[0].config.Hostname, "FTP.example:21");
    EXPECT_EQ(checks.started[0].sitePaths.Galeria, "galerias");
    // While the check runs, the button is off and the label says so. A second click starts
    // nothing, and the radios still answer.
    EXPECT_FALSE(d.btnTestar->isEnabled());
    EXPECT_EQ(d.lblTeste->text(), toQString("Testando a conex\xE3o..."));
    d.btnTestar->click();
    EXPECT_EQ(checks.started.size(), 1u) << "a second check while one runs";
    d.rbtSubpasta->click();
    EXPECT_TRUE(d.rbtSubpasta->isChecked());

    // One failed step: the label shows FALHA and the step's text. The step's fingerprint is
    // offered for trust and kept under ftp.example, with the case and the port of FTP.example:21
    // dropped.
    ASSERT_TRUE(checks.finish({{"servidor", false, "Certificado recusado", fp}}));
    EXPECT_EQ(d.lblTeste->text(), QStringLiteral("FALHA: Certificado recusado"));
    EXPECT_TRUE(d.btnTestar->isEnabled());
    ASSERT_TRUE(d.btnConfiar->isVisibleTo(&d));
    d.btnConfiar->click();
    EXPECT_EQ(d.conexao().Confiaveis, (std::map<std::string, std::string>{{"ftp.example", fp}}));

    // Enter on the focused button tests; it does not save.
    d.show();
    d.btnTestar->setFocus();
    QTest::keyClick(d.btnTestar, Qt::Key_Return);
    EXPECT_EQ(checks.started.size(), 2u);
    EXPECT_TRUE(d.isVisible());
    ASSERT_TRUE(
        checks.finish({{"servidor", true, "Conectado", {}}, {"galerias", true, "Lista", {}}}));
    EXPECT_EQ(d.lblTeste->text(), QStringLiteral("OK: Conectado\nOK: Lista"));
    // Checks that end normally are never cancelled.
    EXPECT_TRUE(checks.cancelled.empty());
}

TEST(ConnectionDialog, ClosedDuringACheckItDropsTheResult) {
    struct Case {
        const char* what;
        // Takes the pointer by reference so the destroying case can null it, which makes the
        // delete at the end of the loop a no-op.
        std::function<void(TfrmConexao*&)> close;
    };
    const Case cases[] = {
        {"Cancelar", [](TfrmConexao*& d) { d->btnCancelar->click(); }},
        {"Salvar", [](TfrmConexao*& d) { d->btnSalvar->click(); }},
        {"the close box", [](TfrmConexao*& d) { d->close(); }},
        {"the dialog destroyed",
         [](TfrmConexao*& d) {
             delete d;
             d = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldChecks checks;
        auto* d = new TfrmConexao("/fotos", "thumbs");
        d->setConexao({});
        d->setChecks(&checks, {}, {});
        d->show();
        d->btnTestar->click();
        ASSERT_EQ(checks.started.size(), 1u);
        c.close(d);
        // Every way of closing cancels exactly check 1. finish then finds no callback, so the
        // result reaches no dialog, deleted or not.
        EXPECT_EQ(checks.cancelled, std::vector<ConnectionChecks::Id>{1});
        EXPECT_FALSE(checks.finish({{"servidor", true, "Conectado", {}}}))
            << "the result still reaches the dialog";
        delete d;
    }
}

TEST(ConnectionDialog, EnterSpaceEscAndTheCloseBox) {
    struct Case {
        const char* what;
        std::function<void(TfrmConexao&)> act;
        int result;
    };
    // Enter or keypad Enter on any radio presses Salvar. On a focused button, Enter presses that
    // button, and so does Space. Esc and the close box reject.
    const Case cases[] = {
        {"Enter on a choice presses Salvar",
         [](TfrmConexao& d) { QTest::keyClick(d.rbtSubpasta, Qt::Key_Return); }, QDialog::Accepted},
        {"keypad Enter on a choice presses Salvar",
         [](TfrmConexao& d) { QTest::keyClick(d.rbtBarraInvertida, Qt::Key_Enter); },
         QDialog::Accepted},
        {"Enter on Salvar",
         [](TfrmConexao& d) {
             d.btnSalvar->setFocus();
             QTest::keyClick(d.btnSalvar, Qt::Key_Return);
         },
         QDialog::Accepted},
        {"Enter on Cancelar presses Cancelar",
         [](TfrmConexao& d) {
             d.btnCancelar->setFocus();
             QTest::keyClick(d.btnCancelar, Qt::Key_Return);
         },
         QDialog::Rejected},
        {"Space on Salvar",
         [](TfrmConexao& d) {
             d.btnSalvar->setFocus();
             QTest::keyClick(d.btnSalvar, Qt::Key_Space);
         },
         QDialog::Accepted},
        {"Space on Cancelar",
         [](TfrmConexao& d) {
             d.btnCancelar->setFocus();
             QTest::keyClick(d.btnCancelar, Qt::Key_Space);
         },
         QDialog::Rejected},
        {"Enter on the FTPS choice presses Salvar",
         [](TfrmConexao& d) { QTest::keyClick(d.rbtFtps, Qt::Key_Return); }, QDialog::Accepted},
        {"Enter on the passive choice presses Salvar",
         [](TfrmConexao& d) { QTest::keyClick(d.rbtPassivo, Qt::Key_Enter); }, QDialog::Accepted},
        {"Esc on a mode choice",
         [](TfrmConexao& d) { QTest::keyClick(d.rbtAtivo, Qt::Key_Escape); }, QDialog::Rejected},
        {"Esc", [](TfrmConexao& d) { QTest::keyClick(d.rbtSubpasta, Qt::Key_Escape); },
         QDialog::Rejected},
        {"the close box", [](TfrmConexao& d) { d.close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmConexao d("/fotos", "thumbs");
        d.setConexao({L::Backslash});
        d.show();
        // A fresh dialog for each case, shown, activated and given one pass of the event loop, so
        // keys reach a live window.
        d.activateWindow();
        QApplication::processEvents();
        c.act(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), c.result);
    }
}

class ConnectionCommand : public ShellTest {
protected:
    // Every test here starts from the usual settings and the prefix XY, so XY53 opens the gate.
    void SetUp() override {
        writeSettings();
        writePrefix("XY");
    }
    void typeTheCode() {
        // Answers the access dialog the next command opens; the tests call it before each trigger.
        driver.whenShown<TfrmAutentica>([](TfrmAutentica& d) {
            QTest::keyClicks(d.edtAutentica, QStringLiteral("XY53"));
            d.btnOk->click();
        });
    }
};

TEST_F(ConnectionCommand, TheMenuEntryAsksTheCodeThenSavesTheChoice) {
    TfrmPelicarta& w = openMainWindow();
    ui.shown.clear();
    // The file's bytes before the command, to prove that the save wrote something.
    const std::string before = readFile(dir.file("Pelicarta.plc"));
    typeTheCode();
    driver.whenShown<TfrmConexao>([](TfrmConexao& d) {
        EXPECT_TRUE(d.isModal());
        EXPECT_TRUE(d.rbtBarraInvertida->isChecked());
        // The example is built from the stored base path and thumbnail name.
        EXPECT_EQ(d.lblExemploBarra->text(), QStringLiteral("ex.: /www/fotos/12\\thumbs"));
        d.rbtSubpasta->click();
        // Enter on the radio just clicked saves the Subfolder choice.
        QTest::keyClick(d.rbtSubpasta, Qt::Key_Return);
    });
    control<QAction>(w, "actPrefConexao")->trigger();

    // The change is in memory and in the file, and the base path and thumbnail name read back
    // unchanged.
    EXPECT_EQ(w.settings().Conexao.PastaMiniaturas, L::Subfolder);
    const Settings saved = savedSettings();
    EXPECT_EQ(saved.Conexao.PastaMiniaturas, L::Subfolder);
    EXPECT_EQ(saved.Config.BasePath, "/www/fotos") << "the rest of the file stays";
    EXPECT_EQ(savedSitePaths().Thumb, "thumbs");
    EXPECT_NE(readFile(dir.file("Pelicarta.plc")), before);

    // Cancelar: nothing changes, in the file or in memory.
    const std::string after = readFile(dir.file("Pelicarta.plc"));
    // Clicking Backslash and then Cancelar must leave memory and the file as the save above left
    // them.
    typeTheCode();
    driver.whenShown<TfrmConexao>([](TfrmConexao& d) {
        EXPECT_TRUE(d.rbtSubpasta->isChecked());
        d.rbtBarraInvertida->click();
        d.btnCancelar->click();
    });
    control<QAction>(w, "actPrefConexao")->trigger();
    EXPECT_EQ(w.settings().Conexao.PastaMiniaturas, L::Subfolder);
    EXPECT_EQ(readFile(dir.file("Pelicarta.plc")), after);
}

// The real check, with the window's own checks: its steps come back to the
// dialog, and it leaves nothing on the server.
TEST_F(ConnectionCommand, TestarConexaoShowsTheStepsOfARealCheck) {
    TempDir ftpHome;
    // A "fotos" folder on the FTP root, which must still be empty after the check.
    std::filesystem::create_directory(ftpHome.file("fotos"));
    FtpTestServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path()));
    // Every request to the site is answered with the same one-line body.
    ScriptedHttpServer site(R"({"*": {"body": "12\t2026-03-05\tPraia\n"}})");
    writeServerSettings(ftp.hostname(), site.base());
    TfrmPelicarta& w = openMainWindow();
    typeTheCode();
    bool underWayAfterClick = false;
    bool ended = false;
    QString shown;
    driver.whenShown<TfrmConexao>([&](TfrmConexao& d) {
        d.btnTestar->click();
        underWayAfterClick = !d.btnTestar->isEnabled();
        // The check runs inside the modal dialog's event loop; the test waits up to 30 s for the
        // button to come back.
        ended = QTest::qWaitFor([&] { return d.btnTestar->isEnabled(); }, 30000);
        shown = d.lblTeste->text();
        d.btnCancelar->click();
    });
    control<QAction>(w, "actPrefConexao")->trigger();
    EXPECT_TRUE(underWayAfterClick) << "the check ran inside the click";
    ASSERT_TRUE(ended);
    // Four steps succeed, the FTP folder holds nothing afterwards, and the site is asked exactly
    // once.
    EXPECT_EQ(shown.count(QStringLiteral("OK: ")), 4) << shown.toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(ftpHome.file("fotos"))) << "the test folder stayed";
    EXPECT_EQ(site.requests().size(), 1u);
}

// A site that never answers holds the check, not the dialog: its own timer
// goes on firing and its choices go on working; closed, the dialog goes at
// once, and the check's result, once the site is gone, reaches nobody.
TEST_F(ConnectionCommand, TheDialogKeepsAnsweringDuringACheckAndClosedItDropsTheResult) {
    TempDir ftpHome;
    std::filesystem::create_directory(ftpHome.file("fotos"));
    FtpTestServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path()));
    // The site takes requests but never answers, so the check stays on its HTTP step.
    auto site = std::make_unique<ScriptedHttpServer>(R"({"*": {"hang": true}})");
    writeServerSettings(ftp.hostname(), site->base());
    WindowServices services;
    // Real Qt checks for the window, kept by reference so underWay() can still be read after
    // ownership moves.
    auto owned = std::make_unique<QtConnectionChecks>();
    QtConnectionChecks& checks = *owned;
    services.checks = std::move(owned);
    TfrmPelicarta& w = openMainWindow(std::move(services));
    typeTheCode();
    bool siteAsked = false;
    bool stillTesting = false;
    bool choiceTaken = false;
    driver.whenShown<TfrmConexao>([&](TfrmConexao& d) {
        // A 5 ms timer counts turns of the event loop. Twenty ticks while the site hangs show that
        // the check does not block the loop.
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        d.btnTestar->click();
        siteAsked =
            QTest::qWaitFor([&] { return ticks >= 20 && !site->requests().empty(); }, 30000);
        stillTesting = !d.btnTestar->isEnabled() &&
                       d.lblTeste->text() == toQString("Testando a conex\xE3o...");
        // A radio click still works in the middle of the check.
        d.rbtSubpasta->click();
        choiceTaken = d.rbtSubpasta->isChecked();
        d.btnCancelar->click();
    });
    control<QAction>(w, "actPrefConexao")->trigger();
    ASSERT_TRUE(siteAsked);
    EXPECT_TRUE(stillTesting);
    EXPECT_TRUE(choiceTaken);
    // With the dialog gone, one check is still counted, waiting on the hanging GET.
    EXPECT_EQ(checks.underWay(), 1u) << "the check ended with the dialog";

    // Destroying the server ends the pending GET. After that no checks are under way, and the
    // result has no dialog to reach.
    site.reset();  // the GET ends with the server
    EXPECT_TRUE(QTest::qWaitFor([&] { return checks.underWay() == 0; }, 30000));
}

TEST_F(ConnectionCommand, WithoutTheRightCodeTheDialogDoesNotOpen) {
    TfrmPelicarta& w = openMainWindow();
    bool opened = false;
    // The gate is closed with no code. The connection dialog must not appear, and the layout stays
    // Backslash.
    driver.whenShown<TfrmAutentica>([](TfrmAutentica& d) { d.close(); });
    driver.whenShown<TfrmConexao>(
        [&](TfrmConexao& d) {
            opened = true;
            d.reject();
        },
        false);
    control<QAction>(w, "actPrefConexao")->trigger();
    EXPECT_FALSE(opened);
    EXPECT_EQ(w.settings().Conexao.PastaMiniaturas, L::Backslash);
}

TEST_F(ShellTest, AFailedSaveOfTheConnectionOptionsChangesNothing) {
    // A folder that does not exist: nothing can be written there.
    FakeUi fileUi;
    // A separate FakeUi collects the messages of this SettingsFile alone.
    SettingsFile nowhere(dir.file("nao-existe"), fileUi, secrets);
    Settings s;
    driver.whenShown<TfrmConexao>([](TfrmConexao& d) {
        d.rbtSubpasta->click();
        d.btnSalvar->click();
    });
    // editConexao throws Abort when the write fails. The Settings passed in keeps Backslash even
    // though the dialog saved Subfolder, so memory is left unchanged by a failed write.
    EXPECT_THROW(editConexao(s, nowhere, {"galerias", "insere?g=", "&f=", "thumbs"}), Abort);
    EXPECT_EQ(s.Conexao.PastaMiniaturas, L::Backslash);
    ASSERT_FALSE(fileUi.texts().empty());
    // The last message shown is the write failure.
    EXPECT_EQ(fileUi.texts().back(), kSettingsWriteFailed);
}

// A connection that always works and records the folders it is asked to enter.
class RecordingFtp : public FtpClient {
public:
    void setWorkHandler(WorkHandler) override {}
    // Any host and any credentials connect.
    void connect(const std::string&, const std::string&, const std::string&) override {
        open = true;
    }
    bool connected() override { return open; }
    void disconnect() override { open = false; }
    // Each folder the run enters is recorded in order; the tests compare these lists.
    void changeDir(const std::string& path) override { dirs.push_back(path); }
    void makeDir(const std::string&) override {}
    void put(const std::string&, const std::string&) override {}
    // Each configure call is kept, so the last entry is what the latest run was given.
    void configure(const FtpSettings& settings) override { configured.push_back(settings); }
    // Returns the certificate the test set in refused, if any.
    std::optional<RefusedCertificate> lastRefusedCertificate() const override { return refused; }
    bool open = false;
    std::vector<std::string> dirs;
    std::vector<FtpSettings> configured;
    std::optional<RefusedCertificate> refused;
};

class LoopNoHttp : public PostingHttpClient {
public:
    using PostingHttpClient::PostingHttpClient;
    // Every GET is answered with an empty body.
    std::string get(const std::string&) override { return {}; }
    void disconnect() override {}
};

class WorkFolder : public SystemPaths {
public:
    // The executable, temporary and current folders all lie in one folder. The temporary path ends
    // in a slash; the current one does not.
    explicit WorkFolder(std::string path) : path_(std::move(path)) {}
    std::string executablePath() override { return path_ + "/pelicarta"; }
    std::string temporaryDirectory() override { return path_ + "/"; }
    std::string currentDirectory() override { return path_; }

private:
    std::string path_;
};

// Calls `act` at the loop's turn after the run first takes an entry.
class FirstEntryWatch : public RunObserver {
public:
    explicit FirstEntryWatch(std::function<void()> act) : act_(std::move(act)) {}
    // Only the first entry counts. singleShot(0) moves act to a later turn of the loop, so the
    // dialog opens after this observer call has returned.
    void entryStarted(std::int32_t, const std::string&) override {
        if (seen_) return;
        seen_ = true;
        QTimer::singleShot(0, act_);
    }

private:
    std::function<void()> act_;
    bool seen_ = false;
};

// The window's loop made here, the FTP double's operations on it.
WindowServices servicesOnTheLoop() {
    WindowServices services;
    services.loop = std::make_unique<QtEventLoop>();
    // Each run gets an InlineRunner on the window's loop. The lambda holds the loop's raw pointer,
    // which stays valid when services.loop is moved, because the loop object itself does not move.
    services.newRunner = [loop = services.loop.get()] {
        return std::make_unique<InlineRunner>(*loop);
    };
    return services;
}

// Clicks "Transferir" and lets the loop run until the run has returned.
void transferAndWait(TfrmPelicarta& w) {
    control<QPushButton>(w, "btnTransferir")->click();
    // Waits up to 20 s while the loop turns, so the run can finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.run().inProgress(); }, 20000));
}

TEST_F(ConnectionCommand, OpenedDuringARunItAppliesFromTheNextRun) {
    // RecordingFtp, empty HTTP answers and a work folder, all driven by the loop built here.
    WindowServices services = servicesOnTheLoop();
    auto ftp = std::make_unique<RecordingFtp>();
    RecordingFtp& ftpClient = *ftp;
    services.ftp = std::move(ftp);
    services.http = std::make_unique<LoopNoHttp>(*services.loop);
    TempDir work;
    services.paths = std::make_unique<WorkFolder>(work.path());
    TfrmPelicarta& w = openMainWindow(std::move(services));
    // Three small JPEGs: a and b for the first run, c for the second.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(toQString(dir.file(name)), "JPEG"));
    }
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    w.photoQueue().AddFile(dir.file("b.jpg"), 12);

    bool changed = false;
    // When the first entry starts, and while the run is still going, the code is typed and the
    // connection dialog is switched to Subfolder and saved.
    FirstEntryWatch watch([&] {
        changed = true;
        typeTheCode();
        driver.whenShown<TfrmConexao>([](TfrmConexao& d) {
            d.rbtSubpasta->click();
            d.btnSalvar->click();
        });
        control<QAction>(w, "actPrefConexao")->trigger();
    });
    w.run().addObserver(&watch);
    // One Yes is queued for the fake UI to answer.
    ui.answers = {MsgResult::Yes};
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    ASSERT_TRUE(changed);
    EXPECT_EQ(w.settings().Conexao.PastaMiniaturas, L::Subfolder);
    // The run already under way keeps the layout it started with. Each of the two photos enters
    // 12/ and then 12\thumbs, although the settings now say Subfolder.
    EXPECT_EQ(ftpClient.dirs,
              (std::vector<std::string>{"/www/fotos/12/", "/www/fotos/12\\thumbs", "/www/fotos/12/",
                                        "/www/fotos/12\\thumbs"}));

    ftpClient.dirs.clear();
    w.photoQueue().AddFile(dir.file("c.jpg"), 12);
    ui.answers = {MsgResult::Yes};
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    // The next run takes the saved choice: 12/ and then 12/thumbs. All queue rows, old and new,
    // end done.
    EXPECT_EQ(ftpClient.dirs, (std::vector<std::string>{"/www/fotos/12/", "/www/fotos/12/thumbs"}));
    const QueueTable& table = w.photoQueue().table();
    for (int i = 0; i < table.rowCount(); ++i)
        EXPECT_EQ(table.row(i).Estado.value_or(0), stDone) << i;
}

TEST_F(ConnectionCommand, TrustingTheRefusedCertificateIsSavedAndGivenToTheNextRun) {
    const std::string fp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
                           "89:AB:CD:EF:01:23:45:67:89";
    WindowServices services = servicesOnTheLoop();
    auto ftp = std::make_unique<RecordingFtp>();
    RecordingFtp& ftpClient = *ftp;
    // Every connection reports the certificate of ftp.example as refused.
    ftpClient.refused = RefusedCertificate{"ftp.example", fp, false};
    services.ftp = std::move(ftp);
    services.http = std::make_unique<LoopNoHttp>(*services.loop);
    TempDir work;
    services.paths = std::make_unique<WorkFolder>(work.path());
    TfrmPelicarta& w = openMainWindow(std::move(services));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(toQString(dir.file("a.jpg")), "JPEG"));
    // A run's connection tells of the certificate it refused.
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    ui.answers = {MsgResult::Yes};
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    // The first run's configure calls are dropped, so the final checks see only the last run's.
    ftpClient.configured.clear();

    // Cancel: the trust is forgotten with the dialog.
    typeTheCode();
    driver.whenShown<TfrmConexao>([](TfrmConexao& d) {
        EXPECT_TRUE(d.btnConfiar->isVisible());
        d.btnConfiar->click();
        d.btnCancelar->click();
    });
    control<QAction>(w, "actPrefConexao")->trigger();
    EXPECT_TRUE(w.settings().Conexao.Confiaveis.empty());

    typeTheCode();
    driver.whenShown<TfrmConexao>([&](TfrmConexao& d) {
        // The certificate refused during the run is offered in the dialog.
        EXPECT_TRUE(d.lblCertificado->text().contains(toQString(fp)));
        d.rbtFtps->click();
        d.rbtPassivo->click();
        d.btnConfiar->click();
        d.btnSalvar->click();
    });
    control<QAction>(w, "actPrefConexao")->trigger();
    // Trust, FTPS and Passive are in memory and in the file.
    const std::map<std::string, std::string> trusted{{"ftp.example", fp}};
    EXPECT_EQ(w.settings().Conexao.Confiaveis, trusted);
    const Settings saved = savedSettings();
    EXPECT_EQ(saved.Conexao.Confiaveis, trusted);
    EXPECT_EQ(saved.Conexao.Seguranca, ConnectionSecurity::ExplicitFtps);
    EXPECT_EQ(saved.Conexao.Modo, DataConnectionMode::Passive);

    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    ui.answers = {MsgResult::Yes};
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    ASSERT_FALSE(ftpClient.configured.empty());
    // The next run's connection is configured with explicit TLS, passive data connections and the
    // trusted fingerprint.
    const FtpSettings& given = ftpClient.configured.back();
    EXPECT_EQ(given.security, FtpSecurity::ExplicitTls);
    EXPECT_EQ(given.dataMode, FtpDataMode::Passive);
    EXPECT_EQ(given.trustedFingerprints, trusted);
}

}  // namespace
}  // namespace pelicarta::test
