#pragma once
// How the program names itself to the platform.
namespace pelicarta {

// Call once, after the QApplication exists and before any window is made.
void setUpApplicationIdentity();

}  // namespace pelicarta
