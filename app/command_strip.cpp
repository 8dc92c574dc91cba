/*
 * Builds the sunken left panel with four named push buttons at fixed positions.
 */
#include "app/command_strip.h"

#include <QPushButton>


namespace pelicarta {

namespace {

// Every button is 105 by 25 and carries its name as the object name, so it can be found by name.
QPushButton* button(QWidget* parent, const char* name, int left, int top) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1StringView(name));
    b->setGeometry(left, top, 105, 25);
    return b;
}

}  // namespace

CommandStrip::CommandStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlLeft"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);

    btnTransferir = button(this, "btnTransferir", 8, 4);
    btnTransferir->setText(QStringLiteral("Transferir"));
    btnTransferir->setEnabled(false);  // the queue view enables it
    btnAdd = button(this, "btnAdd", 8, 40);
    btnRemove = button(this, "btnRemove", 8, 65);
    // This button sits apart from the other three, near the panel's bottom.
    BitBtn1 = button(this, "BitBtn1", 8, 239);
}

}  // namespace pelicarta
