/*
 * Tests QueueTable's signals and invariants. Append signals the insert, the cursor move, each
 * field and a commit. Texts are cut to their field widths. A state change on the current row
 * signals more than one on another row. Cursor moves are range-checked, and deletion picks the
 * next current row. Close empties quietly, and findById works with rising and mixed Ids. Marks
 * follow their rows, rows are locked while one is being edited, and an observer may detach during
 * a notification.
 */
#include "queue/queue_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/unit/queue/recording_observer.h"

namespace pelicarta {
namespace {

using test::RecordingObserver;
using Events = std::vector<std::string>;

class QueueTableTest : public ::testing::Test {
protected:
    // append on a closed table throws Error, so each test starts with it open.
    void SetUp() override { table.open(); }
    // Adds waiting rows with Ids counting up from firstId, gallery 3 and a path built from the Id.
    void appendRows(int count, std::int32_t firstId = 1) {
        for (int i = 0; i < count; ++i)
            table.append(
                {firstId + i, "/f/" + std::to_string(firstId + i) + ".jpg", 3, stWaiting, ""});
    }
    QueueTable table;
};

TEST_F(QueueTableTest, AppendSignalsTheMoveEachFieldAndTheCommit) {
    appendRows(1);
    RecordingObserver rec(table);
    table.append({2, "/f/b.jpg", 9, stWaiting, ""});
    // The insert index is reported against the old count (1 of 1) and the new count (1 of 2); the
    // first data signal is the cursor move, followed by one for each of the five fields.
    const Events expected{"aboutToInsert 1 of 1",
                          "inserted 1 of 2",
                          "current 1",
                          "data",
                          "data",
                          "data",
                          "data",
                          "data",
                          "data",  // Id, Galeria, Arquivo, Estado, Msg
                          "changed 1",
                          "data"};
    EXPECT_EQ(rec.events, expected);
    // The preview sees the file once Arquivo is set (the fourth signal on).
    EXPECT_EQ(rec.dataSnapshots[2].currentArquivo, "");
    EXPECT_EQ(rec.dataSnapshots[3].currentArquivo, "/f/b.jpg");
    EXPECT_EQ(table.current(), 1);
    // The edit ends with the commit.
    EXPECT_FALSE(table.editing());
}

TEST_F(QueueTableTest, TextsAreCutToTheirFieldWidths) {
    const std::string longPath = "/" + std::string(600, 'p') + ".jpg";
    table.append({1, longPath, 1, stWaiting, ""});
    // Msg is cut to kMsgWidth just as Arquivo is cut to kArquivoWidth.
    table.setState(0, stError, std::string(150, 'm'));
    EXPECT_EQ(table.row(0).Arquivo, longPath.substr(0, QueueTable::kArquivoWidth));
    EXPECT_EQ(table.row(0).Msg, std::string(QueueTable::kMsgWidth, 'm'));
}

TEST_F(QueueTableTest, StateOfTheCurrentRowSignalsEachFieldAndTheCommit) {
    appendRows(2);
    RecordingObserver rec(table);
    table.setState(1, stTransferring, "");
    // Estado and Msg each send a data signal, then the repaint and the commit's data signal
    // follow.
    EXPECT_EQ(rec.events, (Events{"data", "data", "changed 1", "data"}));
    EXPECT_EQ(table.row(1).Estado, stTransferring);
}

TEST_F(QueueTableTest, StateOfAnotherRowOnlyRepaintsThatRow) {
    appendRows(2);
    RecordingObserver rec(table);
    table.setState(0, stError, "Sem conex\xE3o.");
    // A row that is not current only gets a repaint, and the cursor stays where it was.
    EXPECT_EQ(rec.events, (Events{"changed 0"}));
    EXPECT_EQ(table.row(0).Msg, "Sem conex\xE3o.");
    EXPECT_EQ(table.current(), 1);
}

TEST_F(QueueTableTest, MovingTheCursorSignalsOnlyARealMove) {
    appendRows(3);
    RecordingObserver rec(table);
    // The row is already current, so nothing is signalled.
    table.setCurrent(2);
    EXPECT_TRUE(rec.events.empty());
    table.setCurrent(0);
    EXPECT_EQ(rec.events, (Events{"current 0", "data"}));
    EXPECT_THROW(table.setCurrent(3), std::out_of_range);
    EXPECT_THROW(table.setCurrent(-1), std::out_of_range);
    EXPECT_THROW(static_cast<void>(table.row(3)), std::out_of_range);
}

TEST_F(QueueTableTest, DeletingMakesTheFollowingOrTheNewLastRowCurrent) {
    appendRows(4);  // Ids 1..4
    RecordingObserver rec(table);
    // The following row, Id 3, slides into index 1 and becomes current.
    table.remove(1);
    EXPECT_EQ(rec.events, (Events{"aboutToRemove 1 of 4", "removed 1 of 3", "current 1", "data"}));
    EXPECT_EQ(table.row(table.current()).Id, 3);
    table.remove(2);  // the last row
    EXPECT_EQ(table.row(table.current()).Id, 3);
    table.remove(0);
    table.remove(0);
    EXPECT_EQ(table.rowCount(), 0);
    // With no rows left there is no current row.
    EXPECT_EQ(table.current(), -1);
}

TEST_F(QueueTableTest, CloseEmptiesQuietlyAndOpenSignals) {
    appendRows(2);
    table.setMarked(0, true);
    RecordingObserver rec(table);
    // Close sends only the reset signals and drops the marks as well as the rows.
    table.close();
    EXPECT_EQ(rec.events, (Events{"aboutToReset", "reset"}));
    EXPECT_FALSE(table.isOpen());
    EXPECT_THROW(table.append({5, "/a.jpg", 1, stWaiting, ""}), Error);
    table.open();
    // Reopening sends a single data signal.
    EXPECT_EQ(rec.count("data"), 1);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.current(), -1);
    EXPECT_EQ(table.markedCount(), 0);
}

TEST_F(QueueTableTest, FindByIdWithRisingAndWithMixedIds) {
    appendRows(5);    // 1..5
    table.remove(2);  // 1 2 4 5
    EXPECT_EQ(table.findById(4), 2);
    EXPECT_EQ(table.findById(3), -1);
    // A missing Id, including 0, gives -1.
    EXPECT_EQ(table.findById(0), -1);
    EXPECT_EQ(table.findById(99), -1);
    table.append({-7, "/x.jpg", 1, stWaiting, ""});  // order broken: linear search from now on
    table.append({3, "/y.jpg", 1, stWaiting, ""});
    EXPECT_EQ(table.findById(-7), 4);
    EXPECT_EQ(table.findById(3), 5);
    EXPECT_EQ(table.findById(5), 3);
}

TEST_F(QueueTableTest, MarksFollowTheirRows) {
    appendRows(4);
    table.setMarked(1, true);
    table.setMarked(3, true);
    // Marking an already marked row does not count it twice.
    table.setMarked(3, true);
    EXPECT_EQ(table.markedCount(), 2);
    EXPECT_EQ(table.markedIds(), (std::vector<std::int32_t>{2, 4}));
    // The marks shift with their rows: Id 4's mark moves from index 3 to index 2.
    table.remove(1);
    EXPECT_EQ(table.markedCount(), 1);
    EXPECT_TRUE(table.marked(2));
    EXPECT_FALSE(table.marked(1));
    table.setMarked(2, false);
    EXPECT_TRUE(table.markedIds().empty());
}

// An observer that changes the rows from inside an insert would pull the row
// away under the table's feet: refused.
TEST_F(QueueTableTest, RowsCannotChangeWhileARowIsBeingEdited) {
    appendRows(1);
    RecordingObserver rec(table);
    std::vector<std::string> refused;
    rec.onData = [&] {
        if (!table.editing()) return;
        try {
            table.remove(0);
        } catch (const Error& e) {
            refused.push_back(e.what());
        }
    };
    table.append({2, "/b.jpg", 1, stWaiting, ""});
    // Six data signals come while editing (the move and the five fields); the commit's comes after
    // editing has ended.
    EXPECT_EQ(refused.size(), 6u);  // every signal of the insert but the commit's
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.row(1).Arquivo, "/b.jpg");
}

// Detaches itself on its first dataChanged, so it hears exactly one signal.
struct SelfRemovingObserver : QueueTableObserver {
    QueueTable* table = nullptr;
    int calls = 0;
    void dataChanged() override {
        ++calls;
        table->removeObserver(this);
    }
};

TEST_F(QueueTableTest, ObserversMayLeaveDuringANotification) {
    SelfRemovingObserver leaving;
    leaving.table = &table;
    table.addObserver(&leaving);
    RecordingObserver rec(table);
    appendRows(1);
    EXPECT_EQ(leaving.calls, 1);
    // The detach during a notification does not cost the other observers any of the seven data
    // signals.
    EXPECT_EQ(rec.count("data"), 7);  // the others still hear everything
}

}  // namespace
}  // namespace pelicarta
