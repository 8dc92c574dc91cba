// The program's windows made in this process, with the program's identity
// set as its entry sets it, shown on the display with a window manager: the
// caption the window manager shows is each window's own text, and the
// application title heads the message boxes and the about box.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "app/main_window.h"
#include "app/site_paths_dialog.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/qt_ui.h"
#include "settings/access_code.h"
#include "settings/settings_file.h"
#include "tests/gui/app/window_controls.h"
#include "tests/gui/desktop/desktop_session.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

const std::string kTitle = "Transfer\xC3\xAAncia de Fotos via FTP";  // UTF-8

class NoClock : public Clock {
public:
    LocalDate today() override { return {2026, 3, 5}; }
    void sleepMs(int) override {}
};

// The caption the window manager shows for a window of this process, once it
// manages it; "" when it never does.
std::string managedCaption(QWidget& window) {
    const unsigned long id = window.winId();
    std::string found;
    waitUntil([&] {
        QApplication::processEvents();
        for (const std::string& w : desktop().clients()) {
            if (std::stoul(w, nullptr, 16) == id) {
                found = desktop().captionOf(w);
                return !found.empty();
            }
        }
        return false;
    });
    return found;
}

// Reads the caption of the first message box shown modal, then closes it.
class BoxWatch {
public:
    BoxWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                timer_.stop();
                caption = managedCaption(*box);
                box->accept();
                return;
            }
            if (++polls_ > 2000) timer_.stop();
        });
        timer_.start(5);
    }
    std::string caption;

private:
    QTimer timer_;
    int polls_ = 0;
};

TEST(DesktopWindows, DialogsShowTheirOwnCaptions) {
    TempDir folder;
    FakeUi ui;
    NoClock clock;
    SodiumSecretProtector secrets;
    SettingsFile file(folder.path(), ui, secrets);

    AccessGate gate("XY", clock, ui);
    TfrmAutentica gateDialog(gate);
    gateDialog.show();
    EXPECT_EQ(managedCaption(gateDialog), "Autentica\xC3\xA7\xC3\xA3o");
    gateDialog.hide();

    TfrmConfig serverSettings;
    serverSettings.show();
    EXPECT_EQ(managedCaption(serverSettings), "Configura\xC3\xA7\xC3\xB5"
                                              "es");
    serverSettings.hide();

    TUfrmConfigPelic sitePaths(file, ui);
    sitePaths.showModeless();
    EXPECT_EQ(managedCaption(sitePaths), "Configura\xC3\xA7\xC3\xB5"
                                         "es do Pelicarta");
    sitePaths.hide();
}

TEST(DesktopWindows, MessageBoxesAndTheAboutBoxCarryTheApplicationTitle) {
    TempDir folder;
    NoClock clock;
    SodiumSecretProtector secrets;
    Settings settings;
    {
        FakeUi quiet;
        SettingsFile(folder.path(), quiet, secrets)
            .saveSitePaths({"g.php", "i.php", "&f=", "thumbs"});
    }
    QtUi ui;
    SettingsFile file(folder.path(), ui, secrets);
    TfrmPelicarta window(ui, clock, settings, file);
    ui.setMainWindow(&window);
    window.show();
    EXPECT_EQ(managedCaption(window), "Pelicarta");

    {
        BoxWatch watch;
        showPlainMessage(ui, kSettingsLoadFailed);
        EXPECT_EQ(watch.caption, kTitle) << "plain message box";
    }
    {
        BoxWatch watch;
        showApplicationError(ui, "Falha");
        EXPECT_EQ(watch.caption, kTitle) << "application's error box";
    }
    {
        BoxWatch watch;
        control<QAction>(window, "actAbout")->trigger();
        EXPECT_EQ(watch.caption, kTitle) << "about box";
    }
    {
        BoxWatch watch;
        confirm(ui, "Limpar arquivos da Lista?", "Limpar lista");
        EXPECT_EQ(watch.caption, "Limpar lista") << "a confirmation keeps its own caption";
    }
}

}  // namespace
}  // namespace pelicarta::test
