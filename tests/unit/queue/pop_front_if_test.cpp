// popFrontIf, by which the upload run takes its entry off FPending only when
// that entry is still at the front (the commands run during the real run are
// tested with it in tests/unit/transfer/run).
#include <gtest/gtest.h>

#include "queue/photo_queue.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

using test::FakeQueueHost;
using test::FakeUi;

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
