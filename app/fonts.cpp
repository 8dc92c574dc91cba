/*
 * Builds sans-serif QFonts sized in pixels. Each font has an ordered list of family names tried in
 * turn, with a SansSerif style hint as the last fallback. pointsToPixels converts points at 96
 * pixels per inch and rounds to the nearest pixel.
 */
#include "app/fonts.h"

#include <QStringList>

namespace pelicarta {

namespace {

QFont faceWithFallbacks(const QStringList& families, int points, bool bold) {
    QFont font;
    font.setFamilies(families);
    // A pixel size does not follow the screen's DPI, so text keeps the size that the dialogs'
    // fixed geometries assume.
    font.setPixelSize(pointsToPixels(points));
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

// Adding 36 (half of 72) before dividing rounds to the nearest pixel: 8 pt gives (768 + 36) / 72 =
// 11, and 18 pt gives 1764 / 72 = 24.
int pointsToPixels(int points) { return (points * 96 + 36) / 72; }

QFont msSansSerifFont(int points, bool bold) {
    return faceWithFallbacks({QStringLiteral("MS Sans Serif"),
                              QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
                             points, bold);
}

QFont arialFont(int points) {
    return faceWithFallbacks({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, points,
                             false);
}

QFont verdanaFont(int points) {
    return faceWithFallbacks({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")}, points,
                             false);
}

}  // namespace pelicarta
