// The desktop notification at the end of a run, against a session bus of the
// test's own (dbus-daemon with a configuration that starts no service) with
// the notification service of tests/servers on it, and without any service.
#include "app/run_notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/qt_text.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

// A bound on every wait for the bus and the service, not a timing check.
constexpr int kWaitMs = 15000;

// Reads one whole line of a process's output, letting the events run; empty
// when none came within the bound.
QString readLine(QProcess& process) {
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && waited.elapsed() < kWaitMs) {
        QCoreApplication::processEvents();
        process.waitForReadyRead(50);
    }
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
}

// A session bus of the test's own, and on it the notification service when
// asked. Both processes are stopped by their own PIDs.
class NotificationBus {
public:
    explicit NotificationBus(bool withService) {
        // No service directories: nothing is started on demand.
        folder_.write("bus.conf", "<busconfig><type>session</type>"
                                  "<listen>unix:dir=" +
                                      folder_.path() +
                                      "</listen>"
                                      "<policy context=\"default\"><allow send_destination=\"*\" "
                                      "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
                                      "own=\"*\"/></policy></busconfig>");
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + pathToQString(folder_.file("bus.conf")),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        address_ = readLine(daemon_);
        if (address_.isEmpty()) return;
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("pelicarta-test")));
        if (!withService) return;
        service_.start(
            QStringLiteral("/usr/bin/python3"),
            {pathToQString(sourceDir() + "/tests/servers/notification_service.py"), address_});
        serviceReady_ = readLine(service_) == QStringLiteral("ready");
    }
    ~NotificationBus() {
        connection_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("pelicarta-test"));
        for (QProcess* p : {&service_, &daemon_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(kWaitMs)) p->kill();
            p->waitForFinished(kWaitMs);
        }
    }

    bool busReady() const { return connection_ && connection_->isConnected(); }
    bool serviceReady() const { return serviceReady_; }
    const QDBusConnection& connection() const { return *connection_; }
    QProcess& service() { return service_; }

private:
    TempDir folder_;
    QProcess daemon_;
    QProcess service_;
    QString address_;
    std::unique_ptr<QDBusConnection> connection_;
    bool serviceReady_ = false;
};

bool aWindowIsShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

TEST(RunNotifier, TellsTheServiceHowManyPhotosWereSentAndFailed) {
    NotificationBus bus(true);
    ASSERT_TRUE(bus.busReady()) << "dbus-daemon (scripts/setup.sh installs it)";
    ASSERT_TRUE(bus.serviceReady()) << "python3-dbus and python3-gi (scripts/setup.sh)";
    RunNotifier notifier(bus.connection());
    struct Case {
        int sent, failed;
        const char* body;
    };
    const Case cases[] = {
        {3, 1, "3 fotos enviadas, 1 com erro"},
        {1, 0, "1 foto enviada"},
        {0, 2, "0 fotos enviadas, 2 com erro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        notifier.runEnded(c.sent, c.failed);
        const QJsonObject call = QJsonDocument::fromJson(readLine(bus.service()).toUtf8()).object();
        EXPECT_EQ(call.value(QStringLiteral("app")).toString(), QStringLiteral("Pelicarta"));
        EXPECT_EQ(call.value(QStringLiteral("summary")).toString(),
                  QStringLiteral("Transfer\u00EAncia de Fotos via FTP"));
        EXPECT_EQ(call.value(QStringLiteral("body")).toString(), QString::fromUtf8(c.body));
        EXPECT_EQ(
            call.value(QStringLiteral("hints")).toObject().value(QStringLiteral("desktop-entry")),
            QStringLiteral("pelicarta"));
    }
    EXPECT_FALSE(aWindowIsShown());
}

// No service on the bus, or no bus at all: the call returns and nothing is
// shown; the program goes on as if nothing had been asked.
TEST(RunNotifier, WithoutAServiceOrABusNothingHappens) {
    {
        NotificationBus bus(false);
        ASSERT_TRUE(bus.busReady()) << "dbus-daemon (scripts/setup.sh installs it)";
        RunNotifier notifier(bus.connection());
        notifier.runEnded(2, 0);
        notifier.runEnded(0, 1);
        QCoreApplication::processEvents();
    }
    TempDir folder;
    const QString nowhere = QStringLiteral("unix:path=") + pathToQString(folder.file("sem-bus"));
    const QDBusConnection none = QDBusConnection::connectToBus(nowhere, QStringLiteral("nenhum"));
    ASSERT_FALSE(none.isConnected());
    RunNotifier notifier(none);
    notifier.runEnded(2, 0);
    QCoreApplication::processEvents();
    QDBusConnection::disconnectFromBus(QStringLiteral("nenhum"));
    EXPECT_FALSE(aWindowIsShown());
}

}  // namespace
}  // namespace pelicarta::test
