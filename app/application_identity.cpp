#include "app/application_identity.h"

#include <QApplication>

namespace pelicarta {

void setUpApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("pelicarta"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pelicarta"));
    // The program ends when the main window closes (start-up), not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace pelicarta
