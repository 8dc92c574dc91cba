#pragma once
// OpRunner on one QThread of its own, started when the runner is made and
// joined when it goes. The thread runs a Qt event loop: the Qt objects a piece
// makes (the FTP client's sockets) belong to that thread and are driven by
// its event dispatcher, both while a piece waits on them and between pieces.
//
// Pieces run one after the other, in the order given, never inside one
// another: a piece that runs the thread's events while it waits (the FTP
// transport does) does not start the next piece there. drain() and the
// destructor are for any thread but the runner's own (from a piece they
// would wait for that piece).
#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/op_runner.h"

namespace pelicarta {

class QtThreadRunner final : public OpRunner {
public:
    QtThreadRunner();
    // Drains, then ends the thread and joins it.
    ~QtThreadRunner() override;
    QtThreadRunner(const QtThreadRunner&) = delete;
    QtThreadRunner& operator=(const QtThreadRunner&) = delete;

    void run(Work work) override;
    void drain() override;
    // The runner's thread, for tests and checks.
    const QThread* thread() const { return thread_.get(); }

private:
    struct Queue;
    // Runs the waiting pieces on the runner's thread, oldest first.
    static void runWaiting(Queue& queue);

    std::shared_ptr<Queue> queue_;
    std::unique_ptr<QThread> thread_;
    // Lives on the runner's thread: what the queued calls go to.
    std::unique_ptr<QObject> context_;
};

}  // namespace pelicarta
