// The program itself, started as a user starts it, on a display with a window
// manager: the captions the window manager shows (_NET_WM_NAME) and the first
// outer size and place of the main window (its client area widened by
// _NET_FRAME_EXTENTS). Without a window manager the main window's first size
// is its client area.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/posix/sodium_secret_protector.h"
#include "settings/settings_file.h"
#include "tests/gui/desktop/desktop_session.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

const std::string kTitle =
    "Transfer\xC3\xAAncia de Fotos via FTP";  // UTF-8, as the window manager reads it

class RealProgram : public testing::Test {
protected:
    void TearDown() override { stopProcess(pid); }

    // Settings beside the copied program; no file at all when `baseSite` is null.
    void writeSettings(const char* baseSite) {
        if (!baseSite) return;
        FakeUi quiet;
        SodiumSecretProtector secrets;
        SettingsFile file(folder.path(), quiet, secrets);
        Settings s;
        s.Config = {"fotos", "segredo", "ftp.example", "/www/fotos", baseSite};
        file.SaveConfig(s);
    }
    void start(XSession& x) {
        const std::string program = folder.file("pelicarta");
        std::filesystem::copy_file(PELICARTA_PROGRAM_PATH, program);
        ::chmod(program.c_str(), 0755);
        pid = startProcess({program},
                           {"DISPLAY=" + x.display(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                            "HOME=" + folder.path(), "QT_QPA_PLATFORM=xcb",
                            std::string("XDG_CONFIG_HOME=") + std::getenv("XDG_CONFIG_HOME"),
                            std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR")},
                           folder.file("program.log"));
        ASSERT_GT(pid, 0);
    }
    std::string log() const { return folder.read("program.log"); }

    TempDir folder;
    pid_t pid = -1;
};

struct CaptionCase {
    const char* name;
    const char* baseSite;  // null: no settings file
    const char* caption;   // UTF-8
};

class FirstWindowCaption : public RealProgram, public testing::WithParamInterface<CaptionCase> {};

// Each window's caption is its own text; the application title heads the
// settings file's plain message box.
TEST_P(FirstWindowCaption, IsTheWindowsOwnText) {
    writeSettings(GetParam().baseSite);
    start(desktop());
    const std::string window = desktop().waitForWindowOf(pid);
    ASSERT_FALSE(window.empty()) << "no window came; program output:\n" << log();
    EXPECT_EQ(desktop().captionOf(window), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Start, FirstWindowCaption,
    testing::Values(CaptionCase{"MainWindow", "http://site.example/", "Pelicarta"},
                    CaptionCase{"FirstRunServerSettings", "",
                                "Configura\xC3\xA7\xC3\xB5"
                                "es"},
                    CaptionCase{"SettingsFileMessage", nullptr,
                                "Transfer\xC3\xAAncia de Fotos via FTP"}),
    [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

// The outer size (frame included) is 700 x 500 and the frame is centred.
TEST_F(RealProgram, UnderAWindowManagerTheFirstOuterSizeIs700x500Centred) {
    writeSettings("http://site.example/");
    start(desktop());
    const std::string window =
        desktop().waitForWindowOf(pid, [](const std::string& w) { return desktop().framed(w); });
    ASSERT_FALSE(window.empty()) << "no framed window came; program output:\n" << log();
    const Rect expected{(XSession::kScreenWidth - 700) / 2, (XSession::kScreenHeight - 500) / 2,
                        700, 500};
    Rect outer;
    // The program takes its place again once the frame is known: wait for it to settle.
    waitUntil(
        [&] {
            outer = desktop().outerRect(window);
            return outer.width == expected.width && outer.height == expected.height &&
                   outer.x == expected.x && outer.y == expected.y;
        },
        100);
    EXPECT_EQ(outer.width, 700) << "program output:\n" << log();
    EXPECT_EQ(outer.height, 500);
    EXPECT_EQ(outer.x, expected.x);
    EXPECT_EQ(outer.y, expected.y);
    const Rect client = desktop().clientRect(window);
    EXPECT_LT(client.width, 700) << "the frame takes its part of the outer size";
    EXPECT_LT(client.height, 500);
}

// Openbox on this display keeps no panel: the screen is all available.
bool centredOnScreen(const Rect& r) {
    return r.x == (XSession::kScreenWidth - r.width) / 2 &&
           r.y == (XSession::kScreenHeight - r.height) / 2;
}

// The first start without settings: the settings file's message box, then the
// server settings dialog; the frame of each stands in the middle of the screen.
TEST_F(RealProgram, TheFirstMessageBoxAndTheServerSettingsStandInTheMiddleOfTheScreen) {
    start(desktop());
    auto expectCentred = [&](const std::string& window) {
        Rect outer;
        waitUntil(
            [&] {
                outer = desktop().outerRect(window);
                return centredOnScreen(outer);
            },
            100);
        EXPECT_EQ(outer.x, (XSession::kScreenWidth - outer.width) / 2);
        EXPECT_EQ(outer.y, (XSession::kScreenHeight - outer.height) / 2);
        EXPECT_GT(outer.height, desktop().clientRect(window).height) << "framed";
    };
    const std::string box = desktop().waitForWindowOf(pid, [](const std::string& w) {
        return desktop().framed(w) && desktop().captionOf(w) == kTitle;
    });
    ASSERT_FALSE(box.empty()) << "program output:\n" << log();
    expectCentred(box);

    // The message comes twice (the window's creation and the load): Enter
    // answers the boxes until the dialog comes.
    const std::string settingsCaption = "Configura\xC3\xA7\xC3\xB5"
                                        "es";
    std::string dialog;
    waitUntil(
        [&] {
            for (const std::string& w : desktop().clients())
                if (desktop().captionOf(w) == settingsCaption && desktop().framed(w)) dialog = w;
            if (!dialog.empty()) return true;
            desktop().run({"xdotool", "key", "Return"});
            return false;
        },
        100);
    ASSERT_FALSE(dialog.empty()) << "program output:\n" << log();
    expectCentred(dialog);
}

TEST_F(RealProgram, WithoutAWindowManagerTheFirstSizeIs700x500Centred) {
    XSession bare(false);
    ASSERT_TRUE(bare.ready()) << bare.failure();
    writeSettings("http://site.example/");
    start(bare);
    const std::string window = bare.waitForWindowOf(pid);
    ASSERT_FALSE(window.empty()) << "no window came; program output:\n" << log();
    const Rect r = bare.outerRect(window);
    EXPECT_FALSE(bare.framed(window));
    EXPECT_EQ(r.width, 700);
    EXPECT_EQ(r.height, 500);
    EXPECT_EQ(r.x, (XSession::kScreenWidth - 700) / 2);
    EXPECT_EQ(r.y, (XSession::kScreenHeight - 500) / 2);
    stopProcess(pid);
    pid = -1;
}

}  // namespace
}  // namespace pelicarta::test
