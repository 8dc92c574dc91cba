/*
 * Fixture helpers that write and read the settings folder held in dir, and that start either the
 * whole program or a bare main window over it. Each writer or reader opens its own SettingsFile
 * with a separate quiet FakeUi, so its message boxes are neither answered from nor recorded in the
 * fixture's ui. runProgram and openMainWindow use the fixture's ui, clock and secrets instead.
 * openMainWindow stores the SettingsFile, the loaded Settings and the window in fixture members,
 * so they outlive the call.
 */
#include "tests/gui/app/shell_fixture.h"

#include <QApplication>

#include "app/startup.h"

namespace pelicarta::test {

// The text the tests expect from the start-up each time it cannot load its settings; with no
// settings file it is shown twice.
const char* const kLoadFailed = "N\xE3o foi possivel carregar os parametros iniciais";

void ShellTest::writeSettings(const std::string& baseSite, const TSitePaths& paths) {
    FakeUi quiet;
    SettingsFile f(dir.path(), quiet, secrets);
    Settings s;
    s.Config = {"fotos", "segredo", "ftp.example", "/www/fotos", baseSite};
    s.ImageLimits = {640, 120, 480, 90, 123};
    f.SaveConfig(s);
    f.saveSitePaths(paths);
}

void ShellTest::writeServerSettings(const std::string& ftpHost, const std::string& site,
                                    const std::optional<TConexao>& conexao) {
    // A Ui of its own: messages from this write never reach the answers or the recorded texts of
    // the test's ui.
    FakeUi quiet;
    SettingsFile f(dir.path(), quiet, secrets);
    Settings s;
    s.Config = {"fotografo", "s3nha", ftpHost, "/fotos", site + "/"};
    s.ImageLimits = {640, 120, 480, 90, 123};
    f.SaveConfig(s);
    // Without a value no [Conexao] section is written, so the program's defaults apply.
    if (conexao) f.saveConexao(*conexao);
    f.saveSitePaths({"galerias", "insere?galeria=", "&foto=", "thumbs"});
}

void ShellTest::writePrefix(const std::string& prefix) {
    FakeUi quiet;
    SettingsFile(dir.path(), quiet, secrets).writeAccessPrefix(prefix);
}

Settings ShellTest::savedSettings() {
    FakeUi quiet;
    Settings s;
    SettingsFile(dir.path(), quiet, secrets).LoadConfig(s);
    return s;
}

TSitePaths ShellTest::savedSitePaths() {
    FakeUi quiet;
    return SettingsFile(dir.path(), quiet, secrets).readSitePaths();
}

int ShellTest::runProgram(std::function<void(TfrmPelicarta&)> created) {
    // Passes the fixture's ui, so the test's queued answers reply to the start-up's boxes and its
    // texts() records them.
    return runPelicarta({dir.path(), ui, clock, secrets, std::move(created)});
}

TfrmPelicarta& ShellTest::openMainWindow(WindowServices services) {
    file = std::make_unique<SettingsFile>(dir.path(), ui, secrets);
    // Settings must be loaded before the window is built from them.
    file->LoadConfig(settings);
    window = std::make_unique<TfrmPelicarta>(ui, clock, settings, *file, std::move(services));
    window->show();
    // Lets the show and layout events run before the test touches any control.
    QApplication::processEvents();
    return *window;
}

QRect clientRect(const TfrmPelicarta& window, const QWidget* control) {
    const QWidget* client = window.centralWidget();
    // The control's origin is mapped through every parent up to the central widget, and its size
    // is kept; for example, a control at (10, 20) inside a frame placed at (5, 5) gives (15, 25).
    return QRect(control->mapTo(client, QPoint(0, 0)), control->size());
}

}  // namespace pelicarta::test
