#pragma once
// The benchmark's application. While a pass is timed, every event handled on
// the application's own thread (the window's: the run's steps, the ends of
// the FTP operations, the HTTP client's sockets) counts as UI on the pass's
// phase clock; the phases entered inside an event (the preparation, the HTTP
// client) are counted as themselves.
#include <QCoreApplication>
#include <QThread>

#include "bench/run/phase_clock.h"

namespace pelicarta::bench {

class TimedApplication final : public QCoreApplication {
public:
    TimedApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}

    // The clock of the pass under way, or none; `events` counts the events
    // handled meanwhile. Call from the application's thread.
    static void timeOn(PhaseClock* clock, long* events) {
        if (auto* app = dynamic_cast<TimedApplication*>(QCoreApplication::instance())) {
            app->clock_ = clock;
            app->events_ = events;
        }
    }

    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads' events (the FTP connections') are not the window's.
        if (QThread::currentThread() != thread() || !clock_ || depth_ > 0)
            return QCoreApplication::notify(receiver, event);
        ++depth_;
        if (events_) ++*events_;
        bool handled = false;
        {
            PhaseScope scope(*clock_, Phase::Ui);
            handled = QCoreApplication::notify(receiver, event);
        }
        --depth_;
        return handled;
    }

private:
    PhaseClock* clock_ = nullptr;
    long* events_ = nullptr;
    int depth_ = 0;  // events sent from inside an event are counted with it
};

}  // namespace pelicarta::bench
