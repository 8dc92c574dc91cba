/*
 * Builds a fixed-size modal dialog that asks for an access code and passes each attempt to an
 * AccessGate. Authenticate starts the gate, then runs the dialog. Each Ok click sends the field's
 * text to gate_.check, and the outcome decides whether the dialog accepts, rejects or stays open
 * for another try. The gate is held by reference, so it must outlive the dialog. The code field
 * shows asterisks and upper-cases letters as they are typed, and Esc is swallowed.
 */
#include "app/access_dialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/case_validator.h"
#include "app/fonts.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/screen_centre.h"
#include "settings/access_code.h"

namespace pelicarta {

namespace {

// 20 x 20: a padlock with a green check mark.
QPixmap padlockPicture() {
    // The pixmap is cleared to transparent first so that only the drawn shapes show on the button.
    // The shackle is the upper half of an ellipse (Qt angles are in sixteenths of a degree, so 180
    // * 16 is half a turn), with two short legs down to the body's top at y 8.5.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawArc(QRectF(4, 1, 9, 11), 0, 180 * 16);
    p.drawLine(QPointF(4, 6.5), QPointF(4, 9));
    p.drawLine(QPointF(13, 6.5), QPointF(13, 9));
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(230, 185, 40));
    p.drawRoundedRect(QRectF(1.5, 8.5, 14, 10), 1.5, 1.5);
    // The tick is drawn after the body and without a brush, so it lies over the body and runs past
    // its right edge up to x 19.
    QPainterPath tick;
    tick.moveTo(9, 13);
    tick.lineTo(12.5, 17);
    tick.lineTo(19, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 150, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return pixmap;
}

}  // namespace

TfrmAutentica::TfrmAutentica(AccessGate& gate, QWidget* parent) : QDialog(parent), gate_(gate) {
    setObjectName(QStringLiteral("frmAutentica"));
    const QString title = toQString("Autentica\xE7\xE3o");
    setWindowTitle(title);
    setFont(msSansSerifFont(8));
    // The fixed size matches the sunken panel below, which covers the whole client area.
    setFixedSize(221, 96);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // This comes after setFixedSize, so the size being centred is the final one.
    centreFrameOnScreen(this);

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(0, 0, 221, 96);

    auto* heading = new QLabel(title, panel);
    heading->setFont(verdanaFont(18));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    heading->setPalette(palette);
    heading->move(8, 4);

    edtAutentica = new QLineEdit(panel);
    edtAutentica->setObjectName(QStringLiteral("edtAutentica"));
    edtAutentica->setGeometry(8, 48, 121, 21);
    edtAutentica->setEchoMode(QLineEdit::Password);
    // Masked characters are drawn as an asterisk (code point 42) instead of the style's default
    // mask.
    edtAutentica->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // The validator is parented to the field, so it is deleted with the field.
    edtAutentica->setValidator(new CaseValidator(CaseValidator::Case::Upper, edtAutentica));

    btnOk = new QPushButton(QIcon(padlockPicture()), QStringLiteral("Ok"), panel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setIconSize(QSize(20, 20));
    btnOk->setGeometry(136, 46, 75, 27);
    // Enter in the code field presses Ok.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmAutentica::btnOkClick);
    // Focus is set before the dialog is shown, so typing goes straight into the code field.
    edtAutentica->setFocus();
}

void TfrmAutentica::keyPressEvent(QKeyEvent* event) {
    // The key is accepted here so that QDialog's own Esc handling, which would reject, is never
    // reached.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAutentica::btnOkClick() {
    switch (gate_.check(fromQString(edtAutentica->text()))) {
    case AccessGate::Outcome::Accepted:
        accept();
        break;
    case AccessGate::Outcome::Refused:
        reject();
        break;
    // The dialog stays open with the typed text left in place; the gate decides how many tries
    // remain.
    case AccessGate::Outcome::TryAgain:
        break;
    }
}

bool Authenticate(AccessGate& gate) {
    // start runs before each dialog, so every call to Authenticate begins a new count.
    gate.start();
    TfrmAutentica dialog(gate);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace pelicarta
