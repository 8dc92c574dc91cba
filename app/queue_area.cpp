/*
 * Lays out the grid area on each resize. The queue table gets the full width and all the height
 * above the bottom kFileLineHeight pixels, and the sunken file line fills that bottom band.
 */
#include "app/queue_area.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTableView>

#include "app/fonts.h"

namespace pelicarta {

QueueArea::QueueArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlGrid"));
    grdArquivos = new QTableView(this);
    grdArquivos->setObjectName(QStringLiteral("grdArquivos"));
    grdArquivos->setFont(arialFont(8));

    barArquivo = new QLabel(QStringLiteral(" "), this);
    barArquivo->setObjectName(QStringLiteral("barArquivo"));
    barArquivo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void QueueArea::resizeEvent(QResizeEvent* event) {
    const QSize s = event->size();
    // E.g. at 600 by 400 the table gets 600 by 380, and the file line starts at y 380, 20 high.
    grdArquivos->setGeometry(0, 0, s.width(), s.height() - kFileLineHeight);
    barArquivo->setGeometry(0, s.height() - kFileLineHeight, s.width(), kFileLineHeight);
    QWidget::resizeEvent(event);
}

}  // namespace pelicarta
