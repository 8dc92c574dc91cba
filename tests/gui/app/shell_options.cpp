// One QApplication for every case; the key folder of the secret protector, the
// data folder and the platform are the test's own.
#include "tests/support/qt_test_main.h"

namespace pelicarta::test {

QtTestOptions qtTestOptions() {
    QtTestOptions options;
    // The log of the runs goes to the user's data folder: the test's own.
    options.ownDataHome = true;
    options.quitOnLastWindowClosed = false;
    return options;
}

}  // namespace pelicarta::test
