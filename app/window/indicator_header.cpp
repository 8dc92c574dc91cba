/*
 * A vertical header whose width is fixed at kWidth, which sizeHint also reports.
 */
#include "app/window/indicator_header.h"

namespace pelicarta {

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setFixedWidth(kWidth);
}

QSize IndicatorHeader::sizeHint() const { return {kWidth, defaultSectionSize()}; }

}  // namespace pelicarta
