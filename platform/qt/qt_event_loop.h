#pragma once
// EventLoop on the Qt event loop of the thread that makes it (the window's,
// in the program): posted tasks are queued calls, timers are single-shot
// QTimers, descriptors are watched by QSocketNotifiers.
#include <QObject>
#include <map>
#include <memory>

#include "platform/event_loop.h"

class QSocketNotifier;
class QTimer;

namespace pelicarta {

class QtEventLoop final : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    void post(Task task) override;
    Id startTimer(int ms, Task task) override;
    void stopTimer(Id id) override;
    Id watch(int fd, int events, std::function<void(int events)> ready) override;
    void unwatch(Id id) override;

private:
    struct Watch;
    // The object the posted calls go to: once it is gone, tasks still queued
    // for it are dropped.
    std::unique_ptr<QObject> context_;
    std::map<Id, std::unique_ptr<QTimer>> timers_;
    std::map<Id, std::unique_ptr<Watch>> watches_;
    Id next_ = 1;
};

}  // namespace pelicarta
