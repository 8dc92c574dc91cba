#pragma once
// The program's faces, with the closest installed face where the named one is
// missing: "MS Sans Serif" and "Arial" fall back to Liberation Sans (Arial's
// metrics), "Verdana" to DejaVu Sans (drawn from the same Vera design).
// Sizes are pixel sizes at 96 dpi (8 points = 11 pixels), so every platform
// and the offscreen renderer lay the windows out alike.
#include <QFont>

namespace pelicarta {

int pointsToPixels(int points);
QFont msSansSerifFont(int points = 8, bool bold = false);
QFont arialFont(int points = 8);
QFont verdanaFont(int points);

}  // namespace pelicarta
