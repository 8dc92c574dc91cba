// The desktop tests run on a display of their own (Xvfb with openbox, started
// for each test process and stopped by PID); the windows made inside this
// process are shown there through Qt's xcb platform. Listing the tests needs
// no display.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "app/application_identity.h"
#include "tests/gui/desktop/desktop_session.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

std::unique_ptr<XSession> session;
// gtest skips the tests after a failed environment; the process must fail.
bool failed = false;

class DesktopEnvironment : public testing::Environment {
public:
    void SetUp() override {
        session = std::make_unique<XSession>(true);
        failed = !session->ready();
        ASSERT_TRUE(session->ready()) << session->failure();
        setenv("DISPLAY", session->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        setUpApplicationIdentity();
    }
    void TearDown() override {
        app_.reset();
        session.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "test_desktop";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace

XSession& desktop() { return *session; }
bool desktopFailed() { return failed; }

}  // namespace pelicarta::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    pelicarta::test::TempDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    pelicarta::test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    testing::AddGlobalTestEnvironment(new pelicarta::test::DesktopEnvironment);
    const int result = RUN_ALL_TESTS();
    return pelicarta::test::desktopFailed() ? 1 : result;
}
