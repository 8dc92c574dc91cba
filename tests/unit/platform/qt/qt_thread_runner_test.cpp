// QtThreadRunner: its pieces run on one thread of its own, in order, never
// one inside another even when a piece runs the thread's events; the thread's
// Qt event loop turns between pieces; drain() and the end wait for every
// piece given, and the end joins the thread.
#include "platform/qt/qt_thread_runner.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelicarta {
namespace {

// Whether the thread `tid` of this process still exists.
bool threadExists(pid_t tid) {
    struct stat info {};
    return ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &info) == 0;
}

// A log that pieces write from the runner's thread.
struct Log {
    std::mutex lock;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
};

TEST(QtThreadRunner, PiecesRunInOrderOnOneThreadOfItsOwnWithAnEventDispatcher) {
    QtThreadRunner runner;
    Log log;
    std::vector<QThread*> threads(3, nullptr);
    std::vector<bool> dispatcher(3, false);
    for (int i = 0; i < 3; ++i) {
        runner.run([&, i] {
            threads[i] = QThread::currentThread();
            dispatcher[i] = QAbstractEventDispatcher::instance() != nullptr;
            log.add("piece " + std::to_string(i));
        });
    }
    runner.drain();
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"piece 0", "piece 1", "piece 2"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(threads[i], runner.thread()) << i;
        EXPECT_TRUE(dispatcher[i]) << i;
    }
    EXPECT_NE(runner.thread(), QThread::currentThread());
}

// A piece that runs its thread's events until its own timer has fired a few
// times (what the FTP transport does while it waits): the pieces given
// meanwhile start only once it has returned.
TEST(QtThreadRunner, APieceThatRunsTheThreadsEventsHoldsTheNextOnes) {
    QtThreadRunner runner;
    Log log;
    std::atomic<bool> firstStarted{false};
    runner.run([&] {
        log.add("first begins");
        firstStarted = true;
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        const QDeadlineTimer bound(10000);
        while (ticks < 20 && !bound.hasExpired())
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        log.add("first ends after " + std::string(ticks >= 20 ? "its ticks" : "the bound"));
    });
    const QDeadlineTimer bound(10000);
    while (!firstStarted && !bound.hasExpired()) std::this_thread::yield();
    runner.run([&] { log.add("second"); });
    runner.run([&] { log.add("third"); });
    runner.drain();
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"first begins", "first ends after its ticks",
                                                     "second", "third"}));
}

TEST(QtThreadRunner, TheThreadsEventLoopTurnsBetweenPieces) {
    QtThreadRunner runner;
    std::atomic<int> fired{0};
    auto timer = std::make_shared<std::unique_ptr<QTimer>>();
    runner.run([&, timer] {
        *timer = std::make_unique<QTimer>();
        QObject::connect(timer->get(), &QTimer::timeout, [&] { ++fired; });
        (*timer)->start(1);
    });
    runner.drain();
    // No piece runs now: only the thread's own loop can fire the timer.
    const QDeadlineTimer bound(10000);
    while (fired < 5 && !bound.hasExpired()) std::this_thread::yield();
    EXPECT_GE(fired.load(), 5);
    runner.run([timer] { timer->reset(); });  // the timer goes on its own thread
}

TEST(QtThreadRunner, APieceThatThrowsIsDroppedAndTheNextOnesRun) {
    QtThreadRunner runner;
    Log log;
    runner.run([] { throw std::runtime_error("falhou"); });
    runner.run([&] { log.add("after"); });
    runner.drain();
    EXPECT_EQ(log.taken(), std::vector<std::string>{"after"});
}

TEST(QtThreadRunner, DrainWaitsForEveryPieceGivenAndTheEndJoinsTheThread) {
    std::atomic<int> ended{0};
    std::atomic<pid_t> tid{0};
    {
        QtThreadRunner runner;
        runner.run([&] { tid = ::gettid(); });
        for (int i = 0; i < 5; ++i) {
            runner.run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++ended;
            });
        }
        runner.drain();
        EXPECT_EQ(ended.load(), 5);
        ASSERT_NE(tid.load(), 0);
        EXPECT_TRUE(threadExists(tid));
        // Pieces still waiting when the runner goes are run first.
        for (int i = 0; i < 5; ++i) {
            runner.run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++ended;
            });
        }
    }
    EXPECT_EQ(ended.load(), 10);
    // Qt's threads are detached: the system lets the ended thread go a moment
    // after the runner has seen it end.
    const QDeadlineTimer bound(10000);
    while (threadExists(tid) && !bound.hasExpired()) std::this_thread::yield();
    EXPECT_FALSE(threadExists(tid)) << "the runner's thread outlived it";
}

}  // namespace
}  // namespace pelicarta
