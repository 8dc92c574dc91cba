// Clearing, removing, adding and dropping while the real upload run works
// through its entries. The run returns to the event loop between any two of
// its steps, and other commands run at those turns. Clearing means "stop
// after the file in flight".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/image_library.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_ui.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

class RecordingHttp : public HttpClient {
public:
    std::string get(const std::string& url) override {
        addresses.push_back(url);
        return {};
    }
    void disconnect() override {}
    std::vector<std::string> addresses;
};

class CommandsDuringRun : public testing::Test {
protected:
    CommandsDuringRun() {
        queue.table().open();
        host.run = &run;
        run.addObserver(&turns);
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
    }

    // The turns, counted from the run's start, after which the first entry
    // was taken and at which it finished, in an untouched run; the queue is
    // then filled again as it was.
    std::pair<int, int> firstEntryTurns() {
        run.transferCommand();
        EXPECT_TRUE(runToEnd(loop, run));
        loop.runUntilIdle();
        const std::pair<int, int> span{turns.started[1] - turns.confirmed,
                                       turns.finished[1] - turns.confirmed};
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        ftp.stored.clear();
        site.addresses.clear();
        return span;
    }

    // Runs `action` before the n-th turn of the loop since the run's start
    // (1-based), then runs the run to its end.
    void runActingAt(int n, std::function<void()> action) {
        const int first = loop.turns;
        loop.beforeTurn = [first, n, action](int turn) {
            if (turn - first == n) action();
        };
        run.transferCommand();
        ASSERT_TRUE(runToEnd(loop, run));
        loop.beforeTurn = nullptr;
        loop.runUntilIdle();
    }
    // The queued files whose photo reached the server, by the stem of their names.
    std::vector<std::string> sentPhotos() const {
        std::vector<std::string> out;
        for (const std::string& name : ftp.stored)
            if (name.rfind("th-", 0) != 0) out.push_back(name.substr(0, name.find('-')));
        return out;
    }
    std::vector<std::int16_t> states() const {
        std::vector<std::int16_t> out;
        for (int i = 0; i < queue.table().rowCount(); ++i)
            out.push_back(queue.table().row(i).Estado.value_or(0));
        return out;
    }

    FakeUi ui;
    ManualLoop loop;
    RunHost host;
    PhotoQueue queue{ui, host};
    RecordingRunView view;
    RecordingFtp ftp;
    RecordingHttp site;
    LoopHttp http{loop, site};
    NoImages images;
    InProcessPreparer inProcess{images};
    LoopPreparer preparer{loop, inProcess};
    TempDir work;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    Settings settings = runSettings();
    TSitePaths sitePaths = runSitePaths();
    UploadRun run{RunServices{ui, view, loop, [this] { return inlineLink(loop, ftp); }, http,
                              preparer, paths, random, clock},
                  settings, sitePaths, queue};
    TurnLog turns{loop};
};

// Each entry takes several turns of the loop: the window answers between its steps.
TEST_F(CommandsDuringRun, UntouchedTheRunSendsEveryEntryReturningToTheLoopBetweenSteps) {
    run.transferCommand();
    ASSERT_TRUE(runToEnd(loop, run));
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stDone}));
    for (std::int32_t id : {1, 2, 3}) EXPECT_GE(turns.finished[id] - turns.started[id], 5) << id;
    EXPECT_TRUE(queue.pending().empty());
}

// A clear at any turn while the first entry is under way: that entry's files
// go on to the server, nothing after it is sent, and nothing is left to touch.
TEST_F(CommandsDuringRun, AClearAtAnyTurnOfTheFirstEntryStopsTheRunAfterIt) {
    const auto [taken, finished] = firstEntryTurns();
    ASSERT_GT(finished, taken + 1);
    for (int turn = taken + 1; turn <= finished; ++turn) {
        SCOPED_TRACE(turn);
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        ftp.stored.clear();
        runActingAt(turn, [this] { queue.Clear(); });
        EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1"}));
        EXPECT_EQ(ftp.stored.size(), 2u) << "the photo and thumbnail in flight";
        EXPECT_EQ(queue.table().rowCount(), 0);
        EXPECT_TRUE(queue.pending().empty());
        EXPECT_FALSE(queue.table().busy());
        EXPECT_FALSE(run.FRunning());
        EXPECT_FALSE(run.inProgress());
        EXPECT_FALSE(view.visible);
        EXPECT_FALSE(ftp.open);
    }
}

// Files added after the clear (the include command is enabled again by
// choosing a gallery) join the run; the entry in flight has no row to write.
TEST_F(CommandsDuringRun, FilesAddedAfterAClearAreSentByTheSameRun) {
    const auto [taken, finished] = firstEntryTurns();
    const std::int32_t added = queue.lastId() + 1;
    runActingAt(taken + 2, [this] {
        queue.Clear();
        queue.addChosenFiles({"/4.jpg"});
    });
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "4"}));
    ASSERT_EQ(queue.table().rowCount(), 1);
    EXPECT_EQ(queue.table().row(0).Id, added);
    EXPECT_EQ(queue.table().row(0).Estado, stDone);
    EXPECT_TRUE(queue.pending().empty());
}

// A drop during the run is discarded, also after a clear.
TEST_F(CommandsDuringRun, ADropAfterAClearIsStillDiscarded) {
    const auto [taken, finished] = firstEntryTurns();
    const auto lastId = queue.lastId();
    runActingAt(taken + 1, [this] {
        queue.Clear();
        queue.dropFiles({"/5.jpg"});
    });
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_EQ(queue.lastId(), lastId);
    EXPECT_TRUE(queue.pending().empty());
}

// Removing marked rows during the run: the row in flight is passed over, the
// waiting one goes and its entry is skipped.
TEST_F(CommandsDuringRun, RowsRemovedDuringTheRunAreSkipped) {
    const auto [taken, finished] = firstEntryTurns();
    runActingAt(taken + 1, [this] {
        ASSERT_EQ(queue.table().row(0).Estado, stTransferring);
        queue.table().setMarked(1, true);
        queue.table().setMarked(0, true);
        queue.Remove();
    });
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "3"}));
    ASSERT_EQ(queue.table().rowCount(), 2);
    EXPECT_EQ(queue.table().row(0).Arquivo, "/1.jpg");
    EXPECT_EQ(queue.table().row(1).Arquivo, "/3.jpg");
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone}));
    EXPECT_EQ(site.addresses.size(), 2u);
    EXPECT_TRUE(queue.pending().empty());
}

}  // namespace
}  // namespace pelicarta::test
