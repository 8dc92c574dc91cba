// The pool driven by the window's event loop (QtEventLoop), with real
// pelicarta-prep workers: every ticket is told once through the finished
// handler, on the loop, never inside a call of the pool's; its result waits
// for take(); a worker that crashes, hangs past the deadline, cannot start
// or dies while idle is reported and replaced the same way; a discarded job
// is never told, whatever its state.
#include "platform/posix/worker_pool.h"

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/qt/qt_event_loop.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::TempDir;
using Ticket = PhotoPreparer::Ticket;

constexpr int kTurnLimitMs = 30000;

class PoolOnLoop : public testing::Test {
protected:
    void TearDown() override {
        pool.reset();
        ::unsetenv("PELICARTA_TEST_PREP_CRASH");
        ::unsetenv("PELICARTA_TEST_PREP_HANG");
    }

    void start(int workers = 1) {
        settings.workers = workers;
        pool = std::make_unique<WorkerPool>(settings, &loop);
        pool->setFinishedHandler([this](Ticket ticket) { told.push_back(ticket); });
    }
    // A JPEG of w x h in the test's folder; the job prepares it beside it.
    PrepJob photo(const std::string& name, int w = 640, int h = 480) {
        test::writeJpeg(dir.file(name), w, h);
        return job(name);
    }
    PrepJob job(const std::string& name) const {
        return {dir.file(name), dir.file("p-" + name), dir.file("t-" + name), {500, 500, 141, 141}};
    }
    // Runs the loop until `done` holds, for a bounded time.
    static bool turnUntil(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, kTurnLimitMs);
    }
    bool toldAll(std::size_t count) {
        return turnUntil([&] { return told.size() >= count; });
    }
    // Turns that may still come: none may tell anything more.
    static void turnAWhile() { QTest::qWait(100); }

    TempDir dir;
    QtEventLoop loop;
    WorkerPoolSettings settings{test::prepWorkerPath()};
    std::unique_ptr<WorkerPool> pool;
    std::vector<Ticket> told;
};

TEST_F(PoolOnLoop, EveryTicketIsToldOnceAndItsResultKeptUntilTaken) {
    start(2);
    struct Case {
        const char* name;
        PrepJob job;
        std::optional<ImageSize> photo;  // empty: nothing written
        const char* error;               // nullptr: prepared
    };
    test::writeJpeg(dir.file("whole.jpg"), 640, 480);
    dir.write("cut.jpg", dir.read("whole.jpg").substr(0, 40));
    dir.write("text.jpg", "not a photo at all");
    const std::vector<Case> cases = {
        {"landscape", photo("landscape.jpg", 2000, 1500), ImageSize{500, 375}, nullptr},
        {"upright", photo("upright.jpg", 300, 400), ImageSize{300, 400}, nullptr},
        {"not a photo", job("text.jpg"), std::nullopt, nullptr},
        {"cut in its headers", job("cut.jpg"), std::nullopt, "Arquivo JPEG danificado"},
    };
    // Four jobs on two workers: the last two start as the first two end.
    std::vector<Ticket> tickets;
    for (const Case& c : cases) tickets.push_back(pool->submit(c.job));
    EXPECT_TRUE(told.empty()) << "never inside submit";
    for (const Ticket ticket : tickets) EXPECT_FALSE(pool->take(ticket)) << "not finished yet";

    ASSERT_TRUE(toldAll(cases.size()));
    turnAWhile();
    std::vector<Ticket> sorted = told;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, tickets) << "each ticket once";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto result = pool->take(tickets[i]);
        ASSERT_TRUE(result) << c.name;
        EXPECT_FALSE(result->preparerUnavailable) << c.name;
        if (c.error)
            EXPECT_EQ(result->error.value_or("(prepared)"), c.error) << c.name;
        else
            EXPECT_FALSE(result->error) << c.name << ": " << *result->error;
        const auto written = test::inspect(c.job.photoTarget);
        EXPECT_EQ(written.size, c.photo.value_or(ImageSize{})) << c.name;
        EXPECT_FALSE(pool->take(tickets[i])) << c.name << ": taken once";
    }
    EXPECT_EQ(pool->started(), 2);
}

struct Misbehaviour {
    const char* name;
    const char* variable;  // read by the worker
    const char* text;
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class PoolWorkerFailure : public PoolOnLoop, public testing::WithParamInterface<Misbehaviour> {};

// The photo's own row gets the text; the next job gets a fresh worker, and
// the dead one is reaped.
TEST_P(PoolWorkerFailure, IsToldThroughTheHandlerAndTheNextJobGetsAFreshWorker) {
    ::setenv(GetParam().variable, "bad-", 1);
    settings.deadline = std::chrono::milliseconds(1500);
    start(1);
    const Ticket bad = pool->submit(photo("bad-photo.jpg"));
    const Ticket good = pool->submit(photo("good.jpg"));
    const std::vector<pid_t> first = pool->livePids();
    ASSERT_EQ(first.size(), 1u);

    ASSERT_TRUE(toldAll(2));
    EXPECT_EQ(told, (std::vector<Ticket>{bad, good}));
    const auto failed = pool->take(bad);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.value_or("(prepared)"), GetParam().text);
    EXPECT_FALSE(failed->preparerUnavailable) << "the photo's fault";
    const auto prepared = pool->take(good);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->error) << *prepared->error;
    EXPECT_EQ(test::inspect(dir.file("p-good.jpg")).size, (ImageSize{500, 375}));
    EXPECT_EQ(pool->started(), 2);
    EXPECT_EQ(::waitpid(first[0], nullptr, WNOHANG), -1) << "reaped by the pool";
}

INSTANTIATE_TEST_SUITE_P(
    Workers, PoolWorkerFailure,
    testing::Values(Misbehaviour{"crash", "PELICARTA_TEST_PREP_CRASH", kPrepCrashed},
                    Misbehaviour{"hang", "PELICARTA_TEST_PREP_HANG", kPrepTimedOut}),
    [](const testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

TEST_F(PoolOnLoop, AWorkerThatCannotStartIsToldAtALaterTurnAsThePreparersFault) {
    settings.workerPath = dir.file("missing/pelicarta-prep");
    start(1);
    const Ticket ticket = pool->submit(photo("any.jpg"));
    EXPECT_TRUE(told.empty()) << "never inside submit";
    ASSERT_TRUE(toldAll(1));
    EXPECT_EQ(told, std::vector<Ticket>{ticket});
    const auto result = pool->take(ticket);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.value_or("(prepared)"), kPrepNotStarted);
    EXPECT_TRUE(result->preparerUnavailable);
}

// Discarded while waiting for a worker, while being prepared, and once
// prepared but not taken: never told, nothing to take, and the worker goes on
// with the next job.
TEST_F(PoolOnLoop, ADiscardedJobIsNeverToldWhateverItsState) {
    start(1);
    const Ticket running = pool->submit(photo("running.jpg", 2000, 1500));
    const Ticket waiting = pool->submit(photo("waiting.jpg"));
    const Ticket last = pool->submit(photo("last.jpg"));
    pool->discard(waiting);
    pool->discard(running);
    ASSERT_TRUE(toldAll(1));
    turnAWhile();
    EXPECT_EQ(told, std::vector<Ticket>{last});
    EXPECT_FALSE(pool->take(running));
    EXPECT_FALSE(pool->take(waiting));
    EXPECT_FALSE(dir.exists("p-waiting.jpg")) << "never started";
    EXPECT_EQ(pool->started(), 1) << "the discarded job's worker was not killed";

    pool->discard(last);
    EXPECT_FALSE(pool->take(last));
    pool->discard(last);     // spent
    pool->discard(1000000);  // never handed out
    const Ticket again = pool->submit(photo("again.jpg"));
    ASSERT_TRUE(toldAll(2));
    EXPECT_EQ(told.back(), again);
    EXPECT_TRUE(pool->take(again));
}

// A result collected while nobody turns the loop (here by wait() for the job
// after it) is told at a later turn, unless it was discarded in between; a
// result waited for is not told either.
TEST_F(PoolOnLoop, AResultDiscardedBeforeItsTurnIsNotTold) {
    start(1);
    const Ticket ticket = pool->submit(photo("quick.jpg"));
    // wait() collects the result without the loop; a second job shows when.
    const Ticket marker = pool->submit(photo("marker.jpg"));
    EXPECT_FALSE(pool->wait(marker, nullptr).error);
    pool->discard(ticket);
    turnAWhile();
    EXPECT_TRUE(told.empty()) << "the marker was waited for, the other discarded";
}

// A worker started ahead is watched from its start: if it dies while idle it
// is reaped at once, and the next job starts another.
TEST_F(PoolOnLoop, AWorkerStartedAheadThatDiesIdleIsReapedAndReplaced) {
    start(1);
    pool->warmUp();
    const std::vector<pid_t> ahead = pool->livePids();
    ASSERT_EQ(ahead.size(), 1u);
    turnAWhile();  // it says it has started (or dies before: reaped the same way)
    ASSERT_EQ(::kill(ahead[0], SIGKILL), 0);
    ASSERT_TRUE(turnUntil([&] { return pool->livePids().empty(); }));
    EXPECT_EQ(::waitpid(ahead[0], nullptr, WNOHANG), -1) << "reaped by the pool";
    EXPECT_TRUE(told.empty());

    const Ticket ticket = pool->submit(photo("after.jpg"));
    ASSERT_TRUE(toldAll(1));
    const auto result = pool->take(ticket);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error) << *result->error;
    EXPECT_EQ(pool->started(), 2);
}

TEST(WorkerPool, WithoutALoopThereIsNoHandlerAndWaitStillWorks) {
    TempDir dir;
    test::writeJpeg(dir.file("a.jpg"), 640, 480);
    WorkerPoolSettings settings{test::prepWorkerPath()};
    settings.workers = 1;
    WorkerPool pool(settings);
    EXPECT_THROW(pool.setFinishedHandler([](Ticket) {}), Error);
    const Ticket ticket = pool.submit(
        {dir.file("a.jpg"), dir.file("p.jpg"), dir.file("t.jpg"), {500, 500, 141, 141}});
    const PrepResult result = pool.wait(ticket, nullptr);
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_FALSE(pool.take(ticket)) << "waited for";
}

}  // namespace
}  // namespace pelicarta
