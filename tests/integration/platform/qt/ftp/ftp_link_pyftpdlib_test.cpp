// FtpLink as the program runs it: the real client on a QtThreadRunner, driven
// by a QtEventLoop on the test's own thread, against pyftpdlib on loopback.
// The slow server (--read-limit) keeps a store under way long enough for the
// loop to be watched while it runs, and far longer than the tests' bounds if
// an abort did not end it.
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ftp_link.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_thread_runner.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::FtpTestServer;
using test::TempDir;

constexpr int kTimeoutMs = 5000;
// The longest any step of these tests may take; a large store at the slow
// server's pace takes several times as long.
constexpr int kBoundMs = 20000;
constexpr int kSlowBytesPerSecond = 64 * 1024;
constexpr std::size_t kLargeFile = 8 * 1024 * 1024;

std::string patternBytes(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 977;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

bool threadExists(pid_t tid) {
    struct stat info {};
    return ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &info) == 0;
}

// What one done call saw, and where.
struct Ended {
    bool called = false;
    bool onLoopThread = false;
    std::string error;
    FtpLink::Outcome outcome;
};

class FtpLinkOverQt : public testing::Test {
protected:
    void startServer(const std::vector<std::string>& options = {}) {
        std::filesystem::create_directory(home_.file("site"));
        ASSERT_NO_FATAL_FAILURE(
            server_.startPyftpdlib("fotos", "s3nha", home_.file("site"), options));
    }

    std::unique_ptr<FtpLink> makeLink() {
        return std::make_unique<FtpLink>(loop_, std::make_unique<QtThreadRunner>(), [this] {
            clientThread_ = QThread::currentThread();
            runnerTid_ = ::gettid();
            return std::make_unique<QtFtpClient>(FtpSettings{kTimeoutMs});
        });
    }

    FtpLink::Done record(Ended& into) {
        return [&into](const FtpLink::Outcome& outcome) {
            into.called = true;
            into.onLoopThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            into.outcome = outcome;
            if (!outcome.error) return;
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception& e) {
                into.error = e.what();
            }
        };
    }

    // Turns the loop until `done` holds, kBoundMs at most.
    static bool turnUntil(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, kBoundMs);
    }

    // Starts one operation and turns the loop until it has ended.
    Ended step(const std::function<void(FtpLink::Done)>& start) {
        Ended ended;
        start(record(ended));
        EXPECT_FALSE(ended.called) << "done inside the call";
        EXPECT_TRUE(turnUntil([&] { return ended.called; })) << "no done";
        EXPECT_TRUE(ended.onLoopThread);
        EXPECT_EQ(ended.error, "");
        return ended;
    }

    void connect(FtpLink& link) {
        step([&](FtpLink::Done d) { link.connect(server_.hostname(), "fotos", "s3nha", d); });
        EXPECT_TRUE(link.connected());
    }

    TempDir home_;
    TempDir local_;
    FtpTestServer server_;
    QtEventLoop loop_;
    std::atomic<QThread*> clientThread_{nullptr};
    std::atomic<pid_t> runnerTid_{0};
};

TEST_F(FtpLinkOverQt, ASessionRunsOnTheRunnersThreadAndEndsOnTheLoops) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto link = makeLink();
    connect(*link);
    EXPECT_NE(clientThread_.load(), nullptr);
    EXPECT_NE(clientThread_.load(), QThread::currentThread()) << "the client is the runner's";

    step([&](FtpLink::Done d) { link->makeDir("12", d); });
    step([&](FtpLink::Done d) { link->changeDir("12", d); });
    step([&](FtpLink::Done d) { link->makeDir("thumbs", d); });

    const std::string bytes = patternBytes(700000);
    local_.write("a.jpg", bytes);
    std::vector<std::int64_t> counts;
    bool progressOnLoop = true;
    step([&](FtpLink::Done d) {
        link->put(
            local_.file("a.jpg"), "a-12.jpg",
            [&](std::int64_t n) {
                counts.push_back(n);
                progressOnLoop = progressOnLoop &&
                                 QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            d);
    });
    EXPECT_EQ(test::readFile(home_.file("site/12/a-12.jpg")), bytes);
    ASSERT_FALSE(counts.empty());
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i - 1], counts[i]);
    EXPECT_EQ(counts.back(), 700000);
    EXPECT_TRUE(progressOnLoop);

    const Ended listed = step([&](FtpLink::Done d) { link->listNames("/12", 4096, d); });
    EXPECT_NE(listed.outcome.listing.find("a-12.jpg"), std::string::npos) << listed.outcome.listing;
    EXPECT_NE(listed.outcome.listing.find("thumbs"), std::string::npos);

    const Ended closed = step([&](FtpLink::Done d) { link->disconnect(d); });
    EXPECT_FALSE(closed.outcome.connected);
    EXPECT_FALSE(link->connected());
}

TEST_F(FtpLinkOverQt, AnOperationStartedWhileAnotherIsUnderWayFailsInItsDone) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto link = makeLink();
    connect(*link);
    local_.write("a.jpg", patternBytes(300000));
    Ended put, second;
    link->put(local_.file("a.jpg"), "a.jpg", {}, record(put));
    link->makeDir("12", record(second));
    ASSERT_TRUE(turnUntil([&] { return put.called && second.called; }));
    EXPECT_EQ(put.error, "");
    EXPECT_NE(second.error.find("em andamento"), std::string::npos) << second.error;
    EXPECT_TRUE(second.onLoopThread);
    EXPECT_FALSE(std::filesystem::exists(home_.file("site/12"))) << "MKD was sent";
    EXPECT_EQ(test::readFile(home_.file("site/a.jpg")).size(), 300000u);
}

TEST_F(FtpLinkOverQt, AbortDuringALargeStoreEndsItWithoutDoneAndTheLinkConnectsAgain) {
    ASSERT_NO_FATAL_FAILURE(startServer({"--read-limit", std::to_string(kSlowBytesPerSecond)}));
    auto link = makeLink();
    connect(*link);
    local_.write("big.jpg", patternBytes(kLargeFile));
    Ended put;
    int progressAfterAbort = 0;
    bool aborted = false;
    link->put(
        local_.file("big.jpg"), "big.jpg",
        [&](std::int64_t) {
            if (aborted) {
                ++progressAfterAbort;
                return;
            }
            aborted = true;
            link->abort();  // from inside the link's own call
        },
        record(put));
    ASSERT_TRUE(turnUntil([&] { return aborted; })) << "no progress";
    EXPECT_FALSE(link->connected());
    EXPECT_FALSE(link->busy());

    // The runner takes the next operation only once the store has ended: a
    // store that went on would hold this connect far past the bound.
    connect(*link);
    local_.write("small.jpg", "small");
    step([&](FtpLink::Done d) { link->put(local_.file("small.jpg"), "small.jpg", {}, d); });
    EXPECT_EQ(test::readFile(home_.file("site/small.jpg")), "small");
    EXPECT_FALSE(put.called) << "done of an aborted store";
    EXPECT_EQ(progressAfterAbort, 0);
    EXPECT_LT(std::filesystem::file_size(home_.file("site/big.jpg")), kLargeFile);
}

TEST_F(FtpLinkOverQt, TheLoopKeepsTurningDuringASlowStore) {
    ASSERT_NO_FATAL_FAILURE(startServer({"--read-limit", std::to_string(kSlowBytesPerSecond)}));
    auto link = makeLink();
    connect(*link);
    local_.write("big.jpg", patternBytes(kLargeFile));
    Ended put;
    int progress = 0;
    link->put(
        local_.file("big.jpg"), "big.jpg", [&](std::int64_t) { ++progress; }, record(put));

    // The loop's own timer, counted while the store is under way.
    QTimer timer;
    int ticks = 0;
    bool turnedDuringStore = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (put.called) return;
        if (++ticks < 30) return;
        turnedDuringStore = true;
        timer.stop();
    });
    timer.start(5);
    ASSERT_TRUE(turnUntil([&] { return turnedDuringStore || put.called; }));
    EXPECT_TRUE(turnedDuringStore) << "the store ended before the timer fired 30 times";
    EXPECT_FALSE(put.called);
    EXPECT_GE(progress, 1) << "no progress came while the store went on";
    link->abort();
}

TEST_F(FtpLinkOverQt, TheLinkDestroyedMidStoreLeavesNoThreadAndCallsNothing) {
    ASSERT_NO_FATAL_FAILURE(startServer({"--read-limit", std::to_string(kSlowBytesPerSecond)}));
    auto link = makeLink();
    connect(*link);
    local_.write("big.jpg", patternBytes(kLargeFile));
    Ended put;
    int progress = 0;
    link->put(
        local_.file("big.jpg"), "big.jpg", [&](std::int64_t) { ++progress; }, record(put));
    ASSERT_TRUE(turnUntil([&] { return progress > 0; }));
    const pid_t tid = runnerTid_;
    ASSERT_TRUE(threadExists(tid));
    const int progressBefore = progress;
    link.reset();
    // Qt's threads are detached: the system lets the ended thread go a moment
    // after the runner has seen it end.
    EXPECT_TRUE(turnUntil([&] { return !threadExists(tid); }))
        << "the runner's thread outlived the link";

    // Whatever the runner had posted before it ended comes before this.
    bool sentinel = false;
    loop_.post([&] { sentinel = true; });
    ASSERT_TRUE(turnUntil([&] { return sentinel; }));
    EXPECT_FALSE(put.called);
    EXPECT_EQ(progress, progressBefore);
}

}  // namespace
}  // namespace pelicarta
