#pragma once
// An EventLoop that the test turns by hand: each turn runs the oldest posted
// task, else the earliest timer (the loop's clock jumps to it: no test waits
// for a timer), else whatever watched descriptor is ready. A test can act
// between turns (beforeTurn) and count them.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/event_loop.h"

namespace pelicarta::test {

class ManualLoop : public EventLoop {
public:
    void post(Task task) override;
    Id startTimer(int ms, Task task) override;
    void stopTimer(Id id) override;
    Id watch(int fd, int events, std::function<void(int events)> ready) override;
    void unwatch(Id id) override;

    // One turn; `waitMs`: how long a turn with nothing else to do may wait for
    // a watched descriptor. False when nothing ran.
    bool runOne(int waitMs = 0);
    // Turns until `done` holds (true) or nothing is left to run or `maxTurns`
    // have run (false).
    bool runUntil(const std::function<bool()>& done, int maxTurns = 100000, int waitMs = 0);
    // Turns until nothing is left; returns the turns run.
    int runUntilIdle(int maxTurns = 100000);

    std::int64_t nowMs() const { return now_; }
    int turns = 0;
    // Called before each turn, with the number of the turn about to run (1-based).
    std::function<void(int turn)> beforeTurn;

private:
    struct Timer {
        std::int64_t due;
        Id id;
        Task task;
    };
    struct Watched {
        int fd;
        int events;
        std::function<void(int)> ready;
    };
    std::mutex lock_;  // posted tasks only: post() may come from any thread
    std::deque<Task> posted_;
    std::map<std::pair<std::int64_t, Id>, Task> timers_;
    std::map<Id, std::int64_t> timerDue_;
    std::map<Id, Watched> watches_;
    std::int64_t now_ = 0;
    Id next_ = 1;
};

}  // namespace pelicarta::test
