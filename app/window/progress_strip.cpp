/*
 * Builds the run's bar and counter hidden, shows them with a fresh range when a run starts, keeps
 * each position inside that range, and lays both out from the widths the top strip's resize rule
 * hands to place.
 */
#include "app/window/progress_strip.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "platform/qt/qt_text.h"

namespace pelicarta {

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgressStrip"));
    barProgress_ = new QProgressBar(this);
    barProgress_->setObjectName(QStringLiteral("barProgress"));
    barProgress_->setRange(0, 100);
    barProgress_->setValue(0);
    barProgress_->setTextVisible(false);
    barProgress_->hide();
    lblProgress_ = new QLabel(QStringLiteral("0/0"), this);
    lblProgress_->setObjectName(QStringLiteral("lblProgress"));
    lblProgress_->hide();
    // These match topStripForOuterWidth for an outer width of 700: 700 − 115 = 585 for the
    // counter, 585 − 16 = 569 for the bar.
    place(585, 569);
}

void ProgressStrip::showRun(int maximum) {
    // A negative maximum becomes 0, so the range is never inverted.
    barProgress_->setRange(0, std::max(0, maximum));
    barProgress_->setValue(0);
    barProgress_->show();
    lblProgress_->show();
}

void ProgressStrip::setPosition(int position) {
    // QProgressBar leaves its value unchanged when handed one outside the range, so the value is
    // clamped: 150 on a 0–100 bar shows 100.
    barProgress_->setValue(std::clamp(position, 0, barProgress_->maximum()));
}

void ProgressStrip::setCounter(const std::string& text) {
    lblProgress_->setText(toQString(text));
    lblProgress_->adjustSize();
}

void ProgressStrip::hideRun() {
    barProgress_->hide();
    lblProgress_->hide();
}

void ProgressStrip::place(int counterLeft, int barWidth) {
    // The given y is in top-strip coordinates; subtracting kTop makes it relative to this strip,
    // so 41 becomes 0.
    barProgress_->setGeometry(8, 41 - kTop, barWidth, 16);
    lblProgress_->move(counterLeft, 43 - kTop);
    lblProgress_->adjustSize();
}

}  // namespace pelicarta
