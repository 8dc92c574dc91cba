// Clearing during an upload run means "stop after the file in flight". The
// run below drives the table and FPending the way the upload run does: it
// holds its entry by value, finds the row by Id before every write, lets
// events run at the run's event points, and takes its entry off with
// popFrontIf. A clear at any of those points must leave it nothing to touch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "queue/photo_queue.h"
#include "queue/queue_busy_guard.h"
#include "tests/support/fake_ui.h"
#include "tests/unit/queue/fake_queue_host.h"

namespace pelicarta {
namespace {

using test::FakeQueueHost;
using test::FakeUi;

struct RunLog {
    std::vector<std::int32_t> started;  // entries taken from the front
    std::vector<std::int32_t> done;     // rows written stDone
};

RunLog runLikeTheUploadRun(PhotoQueue& queue, Ui& ui, FakeQueueHost& host) {
    RunLog log;
    QueueTable& table = queue.table();
    while (!queue.pending().empty()) {
        const PendingEntry entry = queue.pending().front();
        log.started.push_back(entry.id);
        host.isRunning = true;
        if (const int row = table.findById(entry.id); row >= 0) {
            table.setCurrent(row);
            table.setState(row, stTransferring, "");
            ui.processEvents();
            ui.processEvents();  // progress of the photo
            ui.processEvents();  // progress of the thumbnail
            if (const int again = table.findById(entry.id); again >= 0) {
                table.setState(again, stDone, "");
                log.done.push_back(entry.id);
            }
            ui.processEvents();
        }
        queue.popFrontIf(entry.id);
        ui.processEvents();
    }
    queue.pending().clear();
    {
        QueueBusyGuard busy(table);
        for (int i = 0; i < table.rowCount(); ++i) {
            const QueueRow& r = table.row(i);
            if (r.Estado.value_or(stWaiting) < 0) queue.pending().push_back({r.Arquivo, r.Id});
        }
    }
    host.isRunning = false;
    table.refresh();
    return log;
}

class ClearDuringRun : public ::testing::Test {
protected:
    ClearDuringRun() {
        queue.table().open();
        queue.DropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
    }
    // Runs `action` at the n-th event point of the run (1-based).
    void atEventPoint(int n, std::function<void()> action) {
        ui.onProcessEvents = [this, n, action] {
            if (ui.processEventsCalls == n) action();
        };
    }

    FakeUi ui;
    FakeQueueHost host;
    PhotoQueue queue{ui, host};
};

// First entry: event points 1..5; a clear at any of them ends the run after
// that entry, with nothing written after the clear.
TEST_F(ClearDuringRun, AtEveryEventPointOfTheFirstEntryTheRunStopsAfterIt) {
    for (int point = 1; point <= 5; ++point) {
        SCOPED_TRACE(point);
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        queue.DropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        const std::int32_t first = queue.pending().front().id;
        ui.processEventsCalls = 0;
        atEventPoint(point, [this] { queue.Clear(); });
        const RunLog log = runLikeTheUploadRun(queue, ui, host);
        EXPECT_EQ(log.started, (std::vector<std::int32_t>{first}));
        EXPECT_EQ(log.done.size(), point == 4 || point == 5 ? 1u : 0u);
        EXPECT_EQ(queue.table().rowCount(), 0);
        EXPECT_TRUE(queue.pending().empty());
        EXPECT_FALSE(queue.table().busy());
    }
}

// Files added after the clear (the include command is enabled again by
// choosing a gallery) join the run; the entry in flight is not written.
TEST_F(ClearDuringRun, FilesAddedAfterTheClearAreSentByTheSameRun) {
    atEventPoint(2, [this] {
        queue.Clear();
        queue.AddChosenFiles({"/4.jpg"});
    });
    const RunLog log = runLikeTheUploadRun(queue, ui, host);
    EXPECT_EQ(log.started, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(log.done, (std::vector<std::int32_t>{4}));
    ASSERT_EQ(queue.table().rowCount(), 1);
    EXPECT_EQ(queue.table().row(0).Id, 4);
    EXPECT_EQ(queue.table().row(0).Estado, stDone);
    EXPECT_TRUE(queue.pending().empty());
}

// A drop during the run is discarded, so a clear then a drop leaves nothing.
TEST_F(ClearDuringRun, ADropAfterTheClearIsStillDiscarded) {
    atEventPoint(1, [this] {
        queue.Clear();
        queue.DropFiles({"/5.jpg"});
    });
    const RunLog log = runLikeTheUploadRun(queue, ui, host);
    EXPECT_EQ(log.started, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_EQ(queue.lastId(), 3);
}

// Removing waiting rows during the run: their entries are skipped, not sent.
TEST_F(ClearDuringRun, RowsRemovedDuringTheRunAreSkipped) {
    atEventPoint(1, [this] {
        queue.table().setMarked(1, true);
        queue.table().setMarked(0, true);  // the row in flight: passed over
        queue.Remove();
    });
    const RunLog log = runLikeTheUploadRun(queue, ui, host);
    EXPECT_EQ(log.started, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(log.done, (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(queue.pending().empty());
}

TEST(PopFrontIf, TakesOnlyTheEntryWithThatId) {
    FakeUi ui;
    FakeQueueHost host;
    PhotoQueue queue{ui, host};
    queue.table().open();
    EXPECT_FALSE(queue.popFrontIf(1));
    queue.AddFile("/1.jpg", 1);
    queue.AddFile("/2.jpg", 1);
    EXPECT_FALSE(queue.popFrontIf(2));
    EXPECT_TRUE(queue.popFrontIf(1));
    ASSERT_EQ(queue.pending().size(), 1u);
    EXPECT_EQ(queue.pending().front().id, 2);
}

}  // namespace
}  // namespace pelicarta
