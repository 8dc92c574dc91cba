/*
 * Builds the top strip's button, gallery box, code label and progress strip at fixed places, then
 * moves and widens them for the window's outer width. layoutForOuterWidth takes the label's left,
 * the box width, and the counter's left and bar width from topStripForOuterWidth.
 */
#include "app/gallery_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/progress_strip.h"
#include "app/window_size_rules.h"

namespace pelicarta {

GalleryBar::GalleryBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlTop"));
    btnAlbuns = new QPushButton(this);
    btnAlbuns->setObjectName(QStringLiteral("btnAlbuns"));
    btnAlbuns->setGeometry(8, 8, 129, 25);

    cmbAlbuns = new QComboBox(this);
    cmbAlbuns->setObjectName(QStringLiteral("cmbAlbuns"));
    cmbAlbuns->setEditable(false);
    cmbAlbuns->setGeometry(143, 10, 434, 21);

    lblCodigo = new QLabel(QStringLiteral(" "), this);
    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    lblCodigo->setAutoFillBackground(false);
    lblCodigo->setAttribute(Qt::WA_TranslucentBackground);
    lblCodigo->move(585, 13);

    progress = new ProgressStrip(this);
    // 700 is the window's first outer width, so the strip is already laid out before any resize
    // arrives.
    layoutForOuterWidth(700);
}

void GalleryBar::layoutForOuterWidth(int outerWidth) {
    const TopStripLayout l = topStripForOuterWidth(outerWidth);
    lblCodigo->move(l.codeLeft, 13);
    // The label is resized after the move, so its width follows its text.
    lblCodigo->adjustSize();
    cmbAlbuns->resize(l.boxWidth, cmbAlbuns->height());
    progress->setGeometry(0, ProgressStrip::kTop, width(), kHeight - ProgressStrip::kTop);
    progress->place(l.counterLeft, l.barWidth);
}

}  // namespace pelicarta
