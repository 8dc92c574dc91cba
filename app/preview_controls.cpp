/*
 * Builds the left strip's preview panel, then places its info label, its sunken box frame and its
 * picture label. Each top is given in strip coordinates minus kTop, because the panel itself
 * starts at kTop.
 */
#include "app/preview_controls.h"

#include <QFrame>
#include <QLabel>

namespace pelicarta {

PreviewControls::PreviewControls(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewControls"));
    // Left-strip coordinates of the table, shifted to this panel's top.
    setGeometry(0, kTop, 121, 232 - kTop);

    lblInfo = new QLabel(QStringLiteral(" "), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setGeometry(8, 94 - kTop, 103, 30);

    lvlThumbs = new QFrame(this);
    lvlThumbs->setObjectName(QStringLiteral("lvlThumbs"));
    lvlThumbs->setFrameStyle(QFrame::Box | QFrame::Sunken);
    lvlThumbs->setGeometry(7, 124 - kTop, 108, 108);

    imgThumb = new QLabel(this);
    imgThumb->setObjectName(QStringLiteral("imgThumb"));
    imgThumb->setAlignment(Qt::AlignCenter);
    // One pixel right of the frame's corner and two below it, so the picture sits inside the
    // bevel.
    imgThumb->setGeometry(8, 126 - kTop, 105, 105);
}

}  // namespace pelicarta
