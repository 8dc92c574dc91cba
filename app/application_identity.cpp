#include "app/application_identity.h"

#include <QApplication>

#include "platform/qt/qt_text.h"
#include "platform/ui.h"

namespace pelicarta {

void setUpApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("pelicarta"));
    QApplication::setApplicationDisplayName(toQString(kApplicationTitle));
    // The program ends when the main window closes (start-up), not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace pelicarta
