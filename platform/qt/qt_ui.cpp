/*
 * Shows QtUi's message boxes and tracks its busy pointer. The request's icon, caption, text and
 * default button are mapped onto a QMessageBox, and the button pressed is mapped back to
 * MsgResult. While a box is open, each busy level counted by setBusyCursor is lifted, then put
 * back afterwards, so busyDepth_ matches Qt's stack of override cursors before and after the box.
 */
#include "platform/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "platform/qt/qt_text.h"
#include "platform/qt/screen_centre.h"

namespace pelicarta {

namespace {

// Ok falls through to the shared return, as does any value not listed.
QMessageBox::StandardButton toStandard(MsgResult r) {
    switch (r) {
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// CRLF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
QString messageText(const std::string& cp1252) {
    QString text = toQString(cp1252);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

MsgResult QtUi::messageBox(const MessageBoxRequest& request) {
    QWidget* owner = request.ownedByMainWindow ? mainWindow_.data() : nullptr;
    // Only YesNoCancel makes a three-button question; any other request shows a single Ok.
    const bool question = request.buttons == MsgButtons::YesNoCancel;
    QMessageBox box(toIcon(request.icon), toQString(request.caption), messageText(request.text),
                    question ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                             : QMessageBox::Ok,
                    owner);
    // A box of no window stands in the middle of the screen.
    if (!owner) centreFrameOnScreen(&box);
    if (question) {
        // The program speaks Portuguese; Qt's own button texts are English.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&N\u00E3o"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    }
    box.setDefaultButton(toStandard(request.defaultButton));
    // Escape answers Cancel for a question and Ok otherwise.
    box.setEscapeButton(question ? QMessageBox::Cancel : QMessageBox::Ok);
    // A busy pointer must not hide that the box waits for the user.
    const int busy = busyDepth_;
    for (int i = 0; i < busy; ++i) QApplication::restoreOverrideCursor();
    const int pressed = box.exec();
    for (int i = 0; i < busy; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (pressed) {
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    default:
        // Any other result, such as a box closed some other way, counts as Cancel for a question
        // and as Ok otherwise.
        return question ? MsgResult::Cancel : MsgResult::Ok;
    }
}

void QtUi::setBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busyDepth_;
    } else if (busyDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --busyDepth_;
    }
}

void QtUi::processEvents() { QCoreApplication::processEvents(); }

// True while any modal widget is active, including a box that messageBox opened.
bool QtUi::modalOpen() { return QApplication::activeModalWidget() != nullptr; }

}  // namespace pelicarta
