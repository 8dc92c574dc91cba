/*
 * Tests PhotoQueue's Remove and Clear against five rows left in different states. Both commands
 * ask a question first, and No or Cancel leaves everything as it was. With marks, Remove deletes
 * only the marked rows that are waiting, in error or without a state; without marks, it deletes
 * the current row whatever its state. Removed rows keep their pending entries. An error inside the
 * pass ends it quietly, and a Remove that arrives during an insert gives up after a bounded wait.
 * Clear empties both the table and FPending but keeps lastId.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "queue/enabling_rules.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"
#include "tests/unit/queue/recording_observer.h"

namespace pelicarta {
namespace {

using test::FakeQueueHost;
using test::FakeUi;
using test::RecordingObserver;
using Ids = std::vector<std::int32_t>;

// Five rows, Ids 1..5, in the states the run leaves behind.
class PhotoQueueRemove : public ::testing::Test {
protected:
    // The drop sorts "/1.jpg" to "/5.jpg" in order, so index i holds Id i+1: waiting, error, done,
    // transferring and no value.
    PhotoQueueRemove() {
        queue.table().open();
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg", "/4.jpg", "/5.jpg"});
        QueueTable& t = queue.table();
        t.setState(1, stError, "Erro na conex\xE3o.");
        t.setState(2, stDone, "");
        t.setState(3, stTransferring, "");
        t.setState(4, std::nullopt, "");
    }
    Ids ids() const {
        Ids out;
        for (int i = 0; i < queue.table().rowCount(); ++i) out.push_back(queue.table().row(i).Id);
        return out;
    }
    void mark(const Ids& marks) {
        // Marks are given by Id and turned into row indexes with findById.
        for (std::int32_t id : marks) queue.table().setMarked(queue.table().findById(id), true);
    }

    FakeUi ui;
    FakeQueueHost host;
    PhotoQueue queue{ui, host};
};

TEST_F(PhotoQueueRemove, AsksTheQuestionOwnedByTheWindow) {
    queue.Remove();
    ASSERT_EQ(ui.shown.size(), 1u);
    const MessageBoxRequest& box = ui.shown[0];
    EXPECT_EQ(box.text, "Remover arquivo(s) selecionados da Lista?");
    EXPECT_EQ(box.caption, "Remo\xE7\xE3o de arquivos");
    EXPECT_EQ(box.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(box.icon, MsgIcon::Question);
    EXPECT_EQ(box.defaultButton, MsgResult::No);
    EXPECT_TRUE(box.ownedByMainWindow);
}

// Waiting, in error and without a value go; being sent and done stay (and stay
// marked). The pass runs under QueueBusy and ends without a refresh.
TEST_F(PhotoQueueRemove, MarkedRowsGoOnlyWhenWaitingOrInError) {
    // Ids 1, 2 and 5 go. Ids 3 and 4 stay and keep their marks, and FPending still has all five
    // entries.
    mark({1, 2, 3, 4, 5});
    RecordingObserver rec(queue.table());
    queue.Remove();
    EXPECT_EQ(ids(), (Ids{3, 4}));
    EXPECT_EQ(queue.table().markedIds(), (Ids{3, 4}));
    EXPECT_EQ(queue.pending().size(), 5u);
    EXPECT_FALSE(queue.table().busy());
    ASSERT_FALSE(rec.dataSnapshots.empty());
    for (const auto& s : rec.dataSnapshots) EXPECT_TRUE(s.busy);
    // Ids 1 and 2 are each removed at index 0; Id 5 then sits at index 2 of 3.
    EXPECT_EQ(rec.count("aboutToRemove 0 of 5") + rec.count("aboutToRemove 0 of 4") +
                  rec.count("aboutToRemove 2 of 3"),
              3);
}

TEST_F(PhotoQueueRemove, UnmarkedRowsStayAndEachVisitedRowBecameCurrent) {
    // Id 2 (in error) goes and Id 4 (transferring) stays; the last row visited, Id 4, ends up
    // current.
    mark({2, 4});
    RecordingObserver rec(queue.table());
    queue.Remove();
    EXPECT_EQ(ids(), (Ids{1, 3, 4, 5}));
    EXPECT_EQ(queue.table().row(queue.table().current()).Id, 4);
    EXPECT_EQ(rec.count("removed 1 of 4"), 1);
}

TEST_F(PhotoQueueRemove, WithoutMarksTheCurrentRowGoesWhateverItsState) {
    // Index 2 holds Id 3, which is done, and it still goes; the following row, Id 4, becomes
    // current.
    queue.table().setCurrent(2);  // done
    queue.Remove();
    EXPECT_EQ(ids(), (Ids{1, 2, 4, 5}));
    EXPECT_EQ(queue.table().row(queue.table().current()).Id, 4);
    // Deleting the last row makes the new last row, index 2, current.
    queue.table().setCurrent(3);  // the last row
    queue.Remove();
    EXPECT_EQ(ids(), (Ids{1, 2, 4}));
    EXPECT_EQ(queue.table().current(), 2);
}

TEST_F(PhotoQueueRemove, RemovedRowsKeepTheirPendingEntries) {
    mark({1, 2});
    queue.Remove();
    ASSERT_EQ(queue.pending().size(), 5u);
    // The front entry is still Id 1, whose row is gone, so transfer stays enabled.
    EXPECT_EQ(queue.pending().front().id, 1);
    EXPECT_TRUE(transferEnabled(queue.pending().size(), false));
}

TEST_F(PhotoQueueRemove, AnEmptyTableAsksNothing) {
    QueueTable& t = queue.table();
    t.close();
    t.open();
    queue.Remove();
    // An empty table returns before any question is asked.
    EXPECT_TRUE(ui.shown.empty());
}

// An error in the pass ends it at that row, silently, with QueueBusy clear.
TEST_F(PhotoQueueRemove, AnErrorEndsThePassQuietly) {
    mark({1, 2, 5});
    // Id 1 is removed, Id 2 is removed and then the second rowRemoved throws, so Id 5 is never
    // reached.
    struct ThrowOnSecondRemoval : QueueTableObserver {
        int removals = 0;
        void rowRemoved(int) override {
            if (++removals == 2) throw std::runtime_error("preview broke");
        }
    } thrower;
    queue.table().addObserver(&thrower);
    EXPECT_NO_THROW(queue.Remove());
    // The observer is detached before it goes out of scope, so the table holds no pointer to it
    // afterwards.
    queue.table().removeObserver(&thrower);
    EXPECT_EQ(ids(), (Ids{3, 4, 5}));
    EXPECT_FALSE(queue.table().busy());
    EXPECT_EQ(ui.shown.size(), 1u);  // the question only
}

// A remove that arrives while a row is being inserted (from an observer that
// lets events run) cannot proceed; it gives up after a bounded wait.
TEST_F(PhotoQueueRemove, WaitsForAnEditAndGivesUpWhenItCannotEnd) {
    RecordingObserver rec(queue.table());
    bool tried = false;
    rec.onData = [&] {
        // Remove is tried once, from a signal that comes while the insert is still editing.
        if (tried || !queue.table().editing()) return;
        tried = true;
        queue.Remove();
    };
    queue.AddFile("/6.jpg", 1);
    EXPECT_TRUE(tried);
    // The wait ran its full kMaxWaitRounds, and the add then finished with its sixth row.
    EXPECT_EQ(ui.processEventsCalls, PhotoQueue::kMaxWaitRounds);
    EXPECT_EQ(ids(), (Ids{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(queue.table().row(5).Arquivo, "/6.jpg");
}

TEST_F(PhotoQueueRemove, ClearEmptiesBothAndKeepsTheLastId) {
    RecordingObserver rec(queue.table());
    std::vector<std::size_t> pendingAtSignal;
    rec.onData = [&] { pendingAtSignal.push_back(queue.pending().size()); };
    queue.Clear();
    EXPECT_EQ(ui.shown.at(0).text, "Limpar arquivos da Lista?");
    EXPECT_EQ(ui.shown.at(0).caption, "Limpar lista");
    EXPECT_EQ(ui.shown.at(0).defaultButton, MsgResult::No);
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_TRUE(queue.pending().empty());
    // The last Id handed out, 5, survives the Clear.
    EXPECT_EQ(queue.lastId(), 5);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"aboutToReset", "reset", "data"}));
    // FPending is already empty at the single data signal, the one sent by reopening.
    EXPECT_EQ(pendingAtSignal, (std::vector<std::size_t>{0}));
    EXPECT_FALSE(removeEnabled(queue.table()));
    EXPECT_FALSE(transferEnabled(queue.pending().size(), false));
}

struct RefusalCase {
    const char* name;
    MsgResult answer;
    bool clear;
};

class PhotoQueueRefusal : public PhotoQueueRemove,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PhotoQueueRefusal, NoOrCancelChangesNothing) {
    mark({1, 2});
    RecordingObserver rec(queue.table());
    // The queued answer is given to the single question asked.
    ui.answers = {GetParam().answer};
    if (GetParam().clear)
        queue.Clear();
    else
        queue.Remove();
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ids(), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.pending().size(), 5u);
    EXPECT_EQ(queue.table().markedCount(), 2);
    // A refusal sends no table signal at all.
    EXPECT_TRUE(rec.events.empty());
}

// The name lambda turns each case into a readable test name.
INSTANTIATE_TEST_SUITE_P(Questions, PhotoQueueRefusal,
                         ::testing::Values(RefusalCase{"RemoveNo", MsgResult::No, false},
                                           RefusalCase{"RemoveCancel", MsgResult::Cancel, false},
                                           RefusalCase{"ClearNo", MsgResult::No, true},
                                           RefusalCase{"ClearCancel", MsgResult::Cancel, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta
