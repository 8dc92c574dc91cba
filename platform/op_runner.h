#pragma once
// Where a blocking piece of work runs, away from the event loop's turns: on a
// thread of its own in the program (platform/qt/qt_thread_runner.h), or on the
// loop itself in tests (InlineRunner). Pieces given to one runner run one
// after the other, in the order given. A piece tells the loop that it has
// ended by posting there (EventLoop::post).
#include <deque>
#include <functional>
#include <memory>

#include "platform/event_loop.h"

namespace pelicarta {

class OpRunner {
public:
    using Work = std::function<void()>;
    virtual ~OpRunner() = default;
    // Runs `work` after every piece given before; returns at once. An
    // exception that leaves `work` is dropped.
    virtual void run(Work work) = 0;
    // Returns once every piece given so far has ended (the destructor of a
    // runner does this as well).
    virtual void drain() = 0;
};

// Runs each piece at a later turn of the loop, on the loop's thread: the
// blocking work then holds the loop while it runs (tests, and doubles that
// never wait).
class InlineRunner final : public OpRunner {
public:
    explicit InlineRunner(EventLoop& loop) : loop_(loop) {}
    void run(Work work) override;
    // Pieces not run yet run now, in order.
    void drain() override;

private:
    EventLoop& loop_;
    // Shared with the posted turns, which may come after the runner is gone.
    std::shared_ptr<std::deque<Work>> waiting_ = std::make_shared<std::deque<Work>>();
};

}  // namespace pelicarta
