/*
 * Makes the Qt application inside a gtest global environment. This happens after gtest has parsed
 * the arguments and after the options have given the process its own XDG folders. qtTestOptions()
 * supplies those options.
 */
#include "tests/support/qt_test_main.h"

#include <QCoreApplication>
#if PELICARTA_TEST_WIDGETS
#include <QApplication>
#endif
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {

// Weak, so a test program's own definition replaces this one, which returns the defaults.
__attribute__((weak)) QtTestOptions qtTestOptions() { return {}; }

namespace {

class QtApplicationEnvironment : public testing::Environment {
public:
    explicit QtApplicationEnvironment(const QtTestOptions& options)
        : options_(options), name_(options.name) {}
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", options_.platform, 1);
#if PELICARTA_TEST_WIDGETS
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(options_.quitOnLastWindowClosed);
#else
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
#endif
        if (options_.afterApplication) options_.afterApplication();
    }
    void TearDown() override { app_.reset(); }

private:
    QtTestOptions options_;
    std::string name_;
    int argc_ = 1;
    // Points into name_, which is declared earlier and so is already built. argc_ and argv_ must
    // outlive app_, since Qt keeps referring to them.
    char* argv_[2] = {name_.data(), nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// A folder of the test's own for the XDG variable `name`, when asked for.
void ownFolder(bool wanted, const char* name, std::optional<TempDir>& folder) {
    if (!wanted) return;
    folder.emplace();
    setenv(name, folder->path().c_str(), 1);
}

}  // namespace
}  // namespace pelicarta::test

int main(int argc, char** argv) {
    using namespace pelicarta::test;
    testing::InitGoogleTest(&argc, argv);
    const QtTestOptions options = qtTestOptions();
    std::optional<TempDir> configHome, dataHome, runtime;
    ownFolder(options.ownConfigHome, "XDG_CONFIG_HOME", configHome);
    ownFolder(options.ownDataHome, "XDG_DATA_HOME", dataHome);
    ownFolder(options.ownRuntimeDir, "XDG_RUNTIME_DIR", runtime);
    // Added first, so gtest sets it up before the application and tears it down after it.
    if (options.before) testing::AddGlobalTestEnvironment(options.before);
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment(options));
    const int result = RUN_ALL_TESTS();
    // Checked after every case has run; true makes the exit status 1 whatever the cases said.
    return options.failed && options.failed() ? 1 : result;
}
