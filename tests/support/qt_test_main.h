#pragma once
// The one main of the test programs that need a Qt application: a QApplication
// (pelicarta_qt_test_main) or, for those that use only Qt's sockets and
// processes, a QCoreApplication (pelicarta_qt_core_test_main). It makes the
// application in a test environment, so listing the cases needs no display,
// and gives the process folders of its own as the options ask. A program
// changes the options by defining qtTestOptions(); without it the defaults hold.
#include <gtest/gtest.h>

#include <functional>

namespace pelicarta::test {

struct QtTestOptions {
    const char* name = "pelicarta_test";  // argv[0] of the application
    const char* platform = "offscreen";   // when QT_QPA_PLATFORM is not set
    bool ownConfigHome = true;            // XDG_CONFIG_HOME: the secret protector's key folder
    bool ownDataHome = false;             // XDG_DATA_HOME: the log of the runs
    bool ownRuntimeDir = false;           // XDG_RUNTIME_DIR
    bool quitOnLastWindowClosed = true;   // QApplication only
    // Set up before the application and torn down after it (a display of the
    // test's own); owned by gtest.
    testing::Environment* before = nullptr;
    std::function<void()> afterApplication;
    // True makes the program fail whatever the cases said (gtest skips every
    // case after an environment fails).
    std::function<bool()> failed;
};

QtTestOptions qtTestOptions();

}  // namespace pelicarta::test
