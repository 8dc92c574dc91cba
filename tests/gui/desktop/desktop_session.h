#pragma once
#include "tests/gui/desktop/x_session.h"

namespace pelicarta::test {

// The display (with its window manager) of this test process.
XSession& desktop();
// Whether the display could not be set up (the tests were then not run).
bool desktopFailed();

}  // namespace pelicarta::test
