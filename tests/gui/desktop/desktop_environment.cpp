// The desktop tests run on a display of their own (Xvfb with openbox, started
// for each test process and stopped by PID); the windows made inside this
// process are shown there through Qt's xcb platform. Listing the tests needs
// no display.
#include <cstdlib>
#include <memory>

#include "app/application_identity.h"
#include "tests/gui/desktop/desktop_session.h"
#include "tests/support/qt_test_main.h"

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
    }
    void TearDown() override { session.reset(); }
};

}  // namespace

XSession& desktop() { return *session; }
bool desktopFailed() { return failed; }

QtTestOptions qtTestOptions() {
    QtTestOptions options;
    options.name = "test_desktop";
    options.ownRuntimeDir = true;
    options.before = new DesktopEnvironment;
    options.afterApplication = [] { setUpApplicationIdentity(); };
    options.failed = [] { return failed; };
    return options;
}

}  // namespace pelicarta::test
