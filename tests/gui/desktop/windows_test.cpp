// The program's windows made in this process, with the program's identity
// set as its entry sets it, shown on the display with a window manager: the
// caption the window manager shows is each window's own text, the application
// title heads the message boxes and the about box, the access dialog's frame
// stands in the middle of the screen, and a drag of the main window's edge
// stops at its minimum with the contents laid out for the size shown.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "app/main_window.h"
#include "app/site_paths_dialog.h"
#include "app/window/window_size_rules.h"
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

// The X id of a window of this process, as the X tools print it.
std::string xId(QWidget& window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window.winId()));
    return id;
}

// The frame's rectangle once `settled` holds for it (the events of this
// process run meanwhile); the last one seen when it never does.
Rect outerOnceSettled(QWidget& window, const std::function<bool(const Rect&)>& settled) {
    Rect outer;
    waitUntil([&] {
        QApplication::processEvents();
        if (!desktop().framed(xId(window))) return false;
        outer = desktop().outerRect(xId(window));
        return settled(outer);
    });
    return outer;
}

QRect availableScreen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

bool centred(const Rect& outer) {
    const QRect area = availableScreen();
    return outer.x == area.x() + (area.width() - outer.width) / 2 &&
           outer.y == area.y() + (area.height() - outer.height) / 2;
}

TEST(DesktopWindows, TheAccessDialogsFrameStandsInTheMiddleOfTheScreen) {
    FakeUi ui;
    NoClock clock;
    AccessGate gate("XY", clock, ui);
    TfrmAutentica dialog(gate);
    dialog.show();
    const Rect outer = outerOnceSettled(dialog, centred);
    const QRect area = availableScreen();
    EXPECT_EQ(outer.x, area.x() + (area.width() - outer.width) / 2);
    EXPECT_EQ(outer.y, area.y() + (area.height() - outer.height) / 2);
    EXPECT_GT(outer.height, 96) << "the frame is part of what is centred";
}

// The frame's extents: left, right, top, bottom.
std::vector<int> frameExtents(const std::string& window) {
    std::vector<int> out;
    std::string value = desktop().property(window, "_NET_FRAME_EXTENTS");
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t comma = value.find(',', at);
        out.push_back(std::stoi(value.substr(at, comma - at)));
        at = comma == std::string::npos ? value.size() : comma + 1;
    }
    return out;
}

struct DragCase {
    const char* name;
    const char* pause;  // between two steps of the pointer; null for none
};

class MainWindowEdge : public testing::TestWithParam<DragCase> {};

// A drag of the bottom-right corner far inwards, in one movement: the window
// manager knows the minimum (WM_NORMAL_HINTS), the drag ends at it, and the
// contents are laid out for the size the window has.
TEST_P(MainWindowEdge, ADragStopsAtTheMinimumAndTheContentsFollow) {
    TempDir folder;
    NoClock clock;
    SodiumSecretProtector secrets;
    Settings settings;
    FakeUi ui;  // no settings file: its messages are answered here
    SettingsFile file(folder.path(), ui, secrets);
    TfrmPelicarta window(ui, clock, settings, file);
    window.show();
    const Rect first = outerOnceSettled(
        window, [](const Rect& r) { return r.width == 700 && r.height == 500 && centred(r); });
    ASSERT_TRUE(first.width == 700 && first.height == 500)
        << first.x << "," << first.y << " " << first.width << "x" << first.height;
    const std::string id = xId(window);

    const std::vector<int> frame = frameExtents(id);
    ASSERT_EQ(frame.size(), 4u);
    const std::string hints = desktop().run({"xprop", "-id", id, "WM_NORMAL_HINTS"}).text;
    EXPECT_NE(hints.find("program specified minimum size: " +
                         std::to_string(kMinOuterWidth - frame[0] - frame[1]) + " by " +
                         std::to_string(kMinOuterHeight - frame[2] - frame[3])),
              std::string::npos)
        << hints;

    const int x = first.x + first.width - 1;
    const int y = first.y + first.height - 1;
    std::vector<std::string> drag{"xdotool",         "mousemove", std::to_string(x),
                                  std::to_string(y), "mousedown", "1"};
    for (int step = 1; step <= 40; ++step) {
        drag.insert(drag.end(),
                    {"mousemove", std::to_string(x - 10 * step), std::to_string(y - 10 * step)});
        if (GetParam().pause) drag.insert(drag.end(), {"sleep", GetParam().pause});
    }
    drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
    const pid_t tool = desktop().start(drag);
    ASSERT_GT(tool, 0);
    int status = 0;
    const bool ended = waitUntil([&] {
        QApplication::processEvents();
        return ::waitpid(tool, &status, WNOHANG) == tool;
    });
    if (!ended) stopProcess(tool);
    ASSERT_TRUE(ended) << "xdotool (scripts/setup.sh installs it)";

    // The window has taken the size the window manager gave it.
    const Rect last = outerOnceSettled(window, [&](const Rect& r) {
        return window.outerSize() == QSize(r.width, r.height) && r.width < 700;
    });
    EXPECT_GE(last.width, kMinOuterWidth);
    EXPECT_GE(last.height, kMinOuterHeight);
    EXPECT_LT(last.width, 700) << "the drag took effect";
    EXPECT_EQ(window.outerSize(), QSize(last.width, last.height));
    const QWidget* client = window.centralWidget();
    EXPECT_EQ(client->height(), window.height() - window.menuBar()->height());
    EXPECT_EQ(client->width(), window.width());
    for (const char* name : {"pnlLeft", "pnlGrid"}) {
        const QWidget* area = window.findChild<QWidget*>(QLatin1StringView(name));
        ASSERT_NE(area, nullptr) << name;
        EXPECT_EQ(area->geometry().bottom(), client->height() - 1) << name;
    }
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("pnlGrid"))->geometry().right(),
              client->width() - 1);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lblCodigo"))->x(), last.width - 115);
}

INSTANTIATE_TEST_SUITE_P(Drags, MainWindowEdge,
                         testing::Values(DragCase{"Fast", nullptr}, DragCase{"Slow", "0.03"}),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             return std::string(info.param.name);
                         });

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
