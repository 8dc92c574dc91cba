#pragma once
// A top-level window centred on the screen as the user sees it: its frame
// (the outer geometry, title bar and borders included, as the window manager
// places it) stands in the middle of the screen's available geometry.
//
// Qt knows the frame only once a window manager has framed the window, after
// it is shown; and Qt's own placement of a dialog guesses the frame from other
// windows. So the window is placed when it is shown, with the frame known
// then (none offscreen or without a window manager), and placed again, for a
// little while after, whenever its frame or its size changes, until the frame
// stands where it should.
class QWidget;

namespace pelicarta {

// Every later showing of `window` is centred too.
void centreFrameOnScreen(QWidget* window);

}  // namespace pelicarta
