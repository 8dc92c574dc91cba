#pragma once
// A settings folder of its own, a Ui that answers the message boxes, a fixed
// date (5 March 2026, code XY53 for the prefix XY) and the real secret
// protector, for the shell's windows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "platform/posix/sodium_secret_protector.h"
#include "settings/settings_file.h"
#include "tests/gui/app/window_driver.h"
#include "tests/support/doubles.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {

class ShellTest : public testing::Test {
protected:
    TempDir dir;
    FakeUi ui;
    FixedClock clock;
    SodiumSecretProtector secrets;
    WindowDriver driver;

    // A settings file with every connection text, the given site address and sizes.
    void writeSettings(const std::string& baseSite = "http://site.example/",
                       const TSitePaths& paths = {"galerias.php",
                                                  "insere.php?g=", "&f=", "thumbs"});
    // Settings for the test servers: user "fotografo", password "s3nha", the
    // FTP host (host:port), base path "/fotos", the site's base address, and
    // the [Conexao] section when given.
    void writeServerSettings(const std::string& ftpHost, const std::string& site,
                             const std::optional<TConexao>& conexao = std::nullopt);
    void writePrefix(const std::string& prefix);
    // What the settings file holds now (read with a Ui of its own).
    Settings savedSettings();
    TSitePaths savedSitePaths();

    // The start-up, as the program runs it.
    int runProgram(std::function<void(TfrmPelicarta&)> created = {});
    // A main window made and shown outside the start-up.
    TfrmPelicarta& openMainWindow(WindowServices services = {});

    Settings settings;
    std::unique_ptr<SettingsFile> file;
    std::unique_ptr<TfrmPelicarta> window;
};

// Geometry of a control in the main window's client coordinates.
QRect clientRect(const TfrmPelicarta& window, const QWidget* control);

extern const char* const kLoadFailed;

}  // namespace pelicarta::test
