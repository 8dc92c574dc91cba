#pragma once
// The end of an upload run told by a desktop notification: the freedesktop
// notification service (org.freedesktop.Notifications, method Notify) on the
// user's session bus, with the application title as its summary and the
// count of photos sent and failed as its body ("3 fotos enviadas, 1 com
// erro").
//
// Contract: runEnded sends the call and returns; it never waits for the
// service's reply. With no session bus, or no service on it, nothing
// happens at all: no wait, no message, no error.
#include <QDBusConnection>
#include <optional>

namespace pelicarta {

class RunNotifier {
public:
    // The user's session bus, reached when the first run ends.
    RunNotifier() = default;
    // Another bus (a test's own).
    explicit RunNotifier(const QDBusConnection& bus) : bus_(bus) {}

    void runEnded(int sent, int failed);

private:
    std::optional<QDBusConnection> bus_;
};

}  // namespace pelicarta
