#pragma once
// The loop that drives the program's work: the window's event loop in the
// program (platform/qt/qt_event_loop.h), a loop of their own in tests. Work
// that waits for something (a socket, a worker, a moment) asks to be called
// back here and returns at once; nothing waits inside a call.
#include <cstdint>
#include <functional>

namespace pelicarta {

class EventLoop {
public:
    using Task = std::function<void()>;
    using Id = std::uint64_t;  // 0 is never an id
    enum Events : int { kReadable = 1, kWritable = 2 };

    virtual ~EventLoop() = default;
    // Runs `task` on the loop's thread at a later turn, never inside this
    // call; tasks posted by one thread run in the order posted. The one call
    // that any thread may make.
    virtual void post(Task task) = 0;
    // Runs `task` once, `ms` milliseconds from now (0: at a later turn).
    virtual Id startTimer(int ms, Task task) = 0;
    // Forgets a timer that has not fired yet; an unknown or spent id is ignored.
    virtual void stopTimer(Id id) = 0;
    // Calls `ready` with the events that came (kReadable, kWritable) each time
    // the descriptor is ready for one of `events`, until unwatched. `ready`
    // may unwatch, or watch other descriptors.
    virtual Id watch(int fd, int events, std::function<void(int events)> ready) = 0;
    virtual void unwatch(Id id) = 0;
};

}  // namespace pelicarta
