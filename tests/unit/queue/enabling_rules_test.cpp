/*
 * Tests the enabling rules directly. removeEnabled reads only the current row's Estado.
 * transferEnabled needs at least one entry and no run in progress. deleteKeyRunsRemove accepts
 * only the Delete key with no modifier or mouse flag, and only while Remove is enabled.
 */
#include "queue/enabling_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace pelicarta {
namespace {

TEST(RemoveEnabled, FollowsTheStateOfTheCurrentRowOnly) {
    QueueTable table;
    table.open();
    // An opened empty table has no current row, so removal is off.
    EXPECT_FALSE(removeEnabled(table));
    struct Case {
        std::optional<std::int16_t> estado;
        bool enabled;
    };
    // Transferring, done and 7 disable removal; waiting, error, -5 and no value at all enable it.
    const Case cases[] = {
        {stWaiting, true},       {stError, true}, {-5, true}, {std::nullopt, true},
        {stTransferring, false}, {stDone, false}, {7, false}};
    table.append({1, "/a.jpg", 1, stWaiting, ""});
    for (const Case& c : cases) {
        // The same single row is reused for every case; nullopt leaves Estado without a value.
        table.setState(0, c.estado, "");
        // 999 only labels the nullopt case in the failure output.
        EXPECT_EQ(removeEnabled(table), c.enabled) << (c.estado ? *c.estado : 999);
    }
}

TEST(RemoveEnabled, MarksOnWaitingRowsDoNotEnableItOnADoneRow) {
    QueueTable table;
    table.open();
    table.append({1, "/a.jpg", 1, stWaiting, ""});
    table.append({2, "/b.jpg", 1, stWaiting, ""});
    table.setState(1, stDone, "");
    // The mark on the waiting row does not count while the done row is current; moving to the
    // waiting row does.
    table.setMarked(0, true);
    EXPECT_FALSE(removeEnabled(table));
    table.setCurrent(0);
    EXPECT_TRUE(removeEnabled(table));
}

TEST(TransferEnabled, NeedsEntriesAndNoRunInProgress) {
    // The arguments are the number of entries and whether a run is in progress.
    EXPECT_FALSE(transferEnabled(0, false));
    EXPECT_FALSE(transferEnabled(0, true));
    EXPECT_FALSE(transferEnabled(3, true));
    EXPECT_TRUE(transferEnabled(1, false));
}

TEST(DeleteKeyRunsRemove, OnlyDeleteAloneWhileTheCommandIsEnabled) {
    struct Case {
        const char* name;
        GridKeyDown key;
        bool enabled;
        bool runs;
    };
    // Judging by the case names, the five flags are the Delete key, Shift, Ctrl, Alt and the
    // mouse.
    const Case cases[] = {
        {"delete", {true, false, false, false, false}, true, true},
        {"disabled", {true, false, false, false, false}, false, false},
        {"shift", {true, true, false, false, false}, true, false},
        {"ctrl", {true, false, true, false, false}, true, false},
        {"alt", {true, false, false, true, false}, true, false},
        {"mouse", {true, false, false, false, true}, true, false},
        {"other key", {false, false, false, false, false}, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(deleteKeyRunsRemove(c.key, c.enabled), c.runs) << c.name;
}

}  // namespace
}  // namespace pelicarta
