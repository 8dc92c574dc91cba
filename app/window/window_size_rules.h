#pragma once
// The main window's size rules, in outer (frame) pixels.
namespace pelicarta {

struct TopStripLayout {
    int codeLeft;     // lblCodigo's left edge
    int counterLeft;  // lblProgress's left edge
    int boxWidth;     // cmbAlbuns's width
    int barWidth;     // barProgress's width
};

TopStripLayout topStripForOuterWidth(int outerWidth);

constexpr int kMinOuterWidth = 600;
constexpr int kMinOuterHeight = 340;
// A proposed size below either limit is refused as a whole (not cut to the limit).
bool outerSizeAccepted(int outerWidth, int outerHeight);

}  // namespace pelicarta
