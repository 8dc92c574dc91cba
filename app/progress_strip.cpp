/*
 * Creates the run's progress bar and counter, both hidden. The bar runs from 0 to 100 and shows no
 * text, and the counter reads "0/0". Both are laid out through place, which later resizes call
 * again.
 */
#include "app/progress_strip.h"

#include <QLabel>
#include <QProgressBar>

namespace pelicarta {

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgressStrip"));
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    barProgress->setTextVisible(false);
    barProgress->hide();
    lblProgress = new QLabel(QStringLiteral("0/0"), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->hide();
    place(585, 569);
}

void ProgressStrip::place(int counterLeft, int barWidth) {
    // Tops are top-strip coordinates minus kTop: the bar at 41 lands at 0, and the counter at 43
    // lands at 2.
    barProgress->setGeometry(8, 41 - kTop, barWidth, 16);
    lblProgress->move(counterLeft, 43 - kTop);
    lblProgress->adjustSize();
}

}  // namespace pelicarta
