#pragma once
// The event loop as one client sees it: every task, timer and descriptor
// callback that the client hands in runs inside a phase of the window
// thread's clock, so that the client's own work on the loop's thread (the
// HTTP client's sockets, say) is counted as that phase.
#include <functional>

#include "bench/run/phase_clock.h"
#include "platform/event_loop.h"

namespace pelicarta::bench {

class PhasedLoop : public EventLoop {
public:
    PhasedLoop(EventLoop& inner, PhaseClock& clock, Phase phase)
        : inner_(inner), clock_(clock), phase_(phase) {}

    void post(Task task) override { inner_.post(phased(std::move(task))); }
    Id startTimer(int ms, Task task) override {
        return inner_.startTimer(ms, phased(std::move(task)));
    }
    void stopTimer(Id id) override { inner_.stopTimer(id); }
    Id watch(int fd, int events, std::function<void(int events)> ready) override {
        return inner_.watch(fd, events, [this, ready = std::move(ready)](int came) {
            PhaseScope scope(clock_, phase_);
            ready(came);
        });
    }
    void unwatch(Id id) override { inner_.unwatch(id); }

private:
    Task phased(Task task) {
        return [this, task = std::move(task)] {
            PhaseScope scope(clock_, phase_);
            task();
        };
    }

    EventLoop& inner_;
    PhaseClock& clock_;
    Phase phase_;
};

}  // namespace pelicarta::bench
