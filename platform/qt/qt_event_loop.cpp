/*
 * Implements EventLoop on Qt. Posted tasks become queued calls to context_, timers are single-shot
 * QTimers kept in timers_ by id, and each watched descriptor gets one QSocketNotifier per
 * direction, kept in watches_. Timers and watches take their ids from one counter. Every callback
 * has context_ as its receiver and looks its id up in the map before acting, so a timer that was
 * stopped or a watch that was removed does nothing if a signal for it still arrives.
 */
#include "platform/qt/qt_event_loop.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace pelicarta {

// One per watch id: the handler, plus a notifier only for each direction that was asked for.
struct QtEventLoop::Watch {
    std::function<void(int)> ready;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() {
    timers_.clear();
    watches_.clear();
}

void QtEventLoop::post(Task task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

EventLoop::Id QtEventLoop::startTimer(int ms, Task task) {
    // Ids start at 1 and are never reused, and watch() shares the counter, so a timer id never
    // equals a watch id.
    const Id id = next_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, context_.get(), [this, id, task = std::move(task)] {
        const auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // The timer goes once it has fired; the task may start others.
        it->second.release()->deleteLater();
        timers_.erase(it);
        task();
    });
    // A negative delay counts as 0, so startTimer(-5, t) fires on a later turn of the loop, just
    // as startTimer(0, t) does.
    timer->start(ms < 0 ? 0 : ms);
    timers_.emplace(id, std::move(timer));
    return id;
}

void QtEventLoop::stopTimer(Id id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Stopped first so no time-out fires before the deferred delete; one already queued finds no
    // entry and returns.
    it->second->stop();
    it->second.release()->deleteLater();
    timers_.erase(it);
}

EventLoop::Id QtEventLoop::watch(int fd, int events, std::function<void(int)> ready) {
    const Id id = next_++;
    auto w = std::make_unique<Watch>();
    w->ready = std::move(ready);
    // The id is looked up on every signal, so a notifier signal that arrives after unwatch finds
    // nothing and calls no handler.
    const auto notify = [this, id](int what) {
        const auto it = watches_.find(id);
        if (it == watches_.end()) return;
        // A copy: the handler may unwatch, which destroys the Watch.
        const std::function<void(int)> ready = it->second->ready;
        ready(what);
    };
    // events is a bit mask: with both bits set, two notifiers call the same handler, with
    // kReadable or kWritable.
    if (events & kReadable) {
        w->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(w->read.get(), &QSocketNotifier::activated, context_.get(),
                         [notify] { notify(kReadable); });
    }
    if (events & kWritable) {
        w->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(w->write.get(), &QSocketNotifier::activated, context_.get(),
                         [notify] { notify(kWritable); });
    }
    watches_.emplace(id, std::move(w));
    return id;
}

void QtEventLoop::unwatch(Id id) {
    const auto it = watches_.find(id);
    if (it == watches_.end()) return;
    // Notifiers may be in the middle of their own signal: deleted later.
    if (it->second->read) {
        // Disabled first so the notifier sends no more signals before it is deleted.
        it->second->read->setEnabled(false);
        it->second->read.release()->deleteLater();
    }
    if (it->second->write) {
        it->second->write->setEnabled(false);
        it->second->write.release()->deleteLater();
    }
    watches_.erase(it);
}

}  // namespace pelicarta
