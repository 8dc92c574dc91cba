/*
 * Derives the top strip's positions from the window's outer width and checks proposed sizes
 * against the minimums.
 */
#include "app/window/window_size_rules.h"

namespace pelicarta {

TopStripLayout topStripForOuterWidth(int outerWidth) {
    // For an outer width of 700: code and counter at 585, box 435 wide, bar 569 wide.
    const int left = outerWidth - 115;
    return {left, left, left - 150, left - 16};
}

bool outerSizeAccepted(int outerWidth, int outerHeight) {
    return outerWidth >= kMinOuterWidth && outerHeight >= kMinOuterHeight;
}

}  // namespace pelicarta
