#include "platform/qt/qt_thread_runner.h"

#include <QMetaObject>

namespace pelicarta {

struct QtThreadRunner::Queue {
    std::mutex lock;
    std::condition_variable ended;
    std::deque<Work> waiting;
    std::uint64_t given = 0;     // pieces handed to run()
    std::uint64_t finished = 0;  // pieces that have returned
    bool running = false;        // the runner's thread only
};

QtThreadRunner::QtThreadRunner()
    : queue_(std::make_shared<Queue>()), thread_(std::make_unique<QThread>()),
      context_(std::make_unique<QObject>()) {
    thread_->setObjectName(QStringLiteral("pelicarta-runner"));
    context_->moveToThread(thread_.get());
    thread_->start();
}

QtThreadRunner::~QtThreadRunner() {
    drain();
    thread_->quit();
    thread_->wait();
    // The thread has ended: its object may go from here.
    context_.reset();
}

void QtThreadRunner::run(Work work) {
    {
        std::lock_guard<std::mutex> guard(queue_->lock);
        queue_->waiting.push_back(std::move(work));
        ++queue_->given;
    }
    // One call per piece; a call that finds the pieces already taken (by the
    // call before it, or because it came while a piece waited) does nothing.
    QMetaObject::invokeMethod(
        context_.get(), [queue = queue_] { runWaiting(*queue); }, Qt::QueuedConnection);
}

void QtThreadRunner::runWaiting(Queue& queue) {
    // A piece that runs the thread's events lets this call in again: the
    // pieces after it wait for it to return.
    if (queue.running) return;
    queue.running = true;
    for (;;) {
        Work next;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.waiting.empty()) break;
            next = std::move(queue.waiting.front());
            queue.waiting.pop_front();
        }
        try {
            next();
        } catch (...) {
        }
        // The piece's captures go before it counts as ended.
        next = nullptr;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            ++queue.finished;
        }
        queue.ended.notify_all();
    }
    queue.running = false;
}

void QtThreadRunner::drain() {
    std::unique_lock<std::mutex> guard(queue_->lock);
    const std::uint64_t given = queue_->given;
    queue_->ended.wait(guard, [this, given] { return queue_->finished >= given; });
}

}  // namespace pelicarta
