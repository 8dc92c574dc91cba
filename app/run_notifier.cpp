#include "app/run_notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/qt/qt_text.h"
#include "platform/ui.h"
#include "transfer/run_record.h"

namespace pelicarta {

namespace {

constexpr int kServerDefaultTimeout = -1;

}  // namespace

void RunNotifier::runEnded(int sent, int failed) {
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pelicarta"));
    notify << QStringLiteral("Pelicarta") << 0u << QString() << toQString(kApplicationTitle)
           << toQString(runSummaryText(sent, failed)) << QStringList() << hints
           << kServerDefaultTimeout;
    // Sent, not called: the reply (or the bus's word that no service has the
    // name) is dropped when it comes.
    bus.send(notify);
}

}  // namespace pelicarta
