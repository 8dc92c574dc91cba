// InProcessPreparer on an event loop: each job is prepared in a turn of its
// own, never inside submit, then the finished handler is told and the result
// waits for take(); a discarded job is neither prepared nor told.
#include "transfer/image/in_process_preparer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/errors.h"
#include "tests/support/manual_loop.h"
#include "tests/unit/transfer/image/recording_image_library.h"

namespace pelicarta {
namespace {

using test::ManualLoop;
using test::RecordingImageLibrary;
using Ticket = PhotoPreparer::Ticket;

// Names each output after the job so that `library.saved` can be checked per job. The default
// limits take the 2000 x 1500 test files to 500 x 375 (1500 * 500 / 2000) and their thumbnails to
// 141 x 106 (105.75 becomes 106).
PrepJob jobFor(const std::string& name, PrepLimits limits = {500, 500, 141, 141}) {
    return {name, "photo-" + name, "thumb-" + name, limits};
}

class InProcessOnLoop : public testing::Test {
protected:
    void SetUp() override {
        preparer.setFinishedHandler([this](Ticket ticket) { told.push_back(ticket); });
    }
    RecordingImageLibrary library;  // 2000 x 1500 JPEG "files"
    ManualLoop loop;
    // Declared after `library` and `loop`, so both are built before the preparer and outlive it,
    // because members are destroyed in reverse order.
    InProcessPreparer preparer{library, &loop};
    std::vector<Ticket> told;
};

TEST_F(InProcessOnLoop, EachJobIsPreparedInATurnOfItsOwnThenToldAndKeptUntilTaken) {
    const Ticket wide = preparer.submit(jobFor("wide"));
    const Ticket small = preparer.submit(jobFor("small", {640, 480, 120, 90}));
    const Ticket broken = preparer.submit(jobFor("broken"));
    EXPECT_TRUE(library.calls.empty()) << "nothing is prepared inside submit";
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(preparer.take(wide)) << "not prepared yet";

    // Each `runOne` runs a single queued turn, so after the first only `wide` has been told.
    ASSERT_TRUE(loop.runOne());
    EXPECT_EQ(told, std::vector<Ticket>{wide});
    EXPECT_FALSE(library.saved.count("photo-small")) << "one job per turn";
    ASSERT_TRUE(loop.runOne());
    // Set after two turns, so only `broken`'s load fails; `wide` and `small` were already prepared
    // with working loads.
    library.loadFails = true;
    ASSERT_TRUE(loop.runOne());
    EXPECT_EQ(told, (std::vector<Ticket>{wide, small, broken}));
    EXPECT_EQ(loop.runUntilIdle(), 0);

    // Each job's own limits reached ResizeImage.
    EXPECT_EQ(library.saved.at("photo-wide"), (ImageSize{500, 375}));
    EXPECT_EQ(library.saved.at("thumb-wide"), (ImageSize{141, 106}));
    // Small's limits have the same 4:3 shape as the source, so the photo comes out at exactly 640
    // x 480 and the thumbnail at 120 x 90.
    EXPECT_EQ(library.saved.at("photo-small"), (ImageSize{640, 480}));
    EXPECT_EQ(library.saved.at("thumb-small"), (ImageSize{120, 90}));
    for (const Ticket ticket : {wide, small}) {
        const auto result = preparer.take(ticket);
        ASSERT_TRUE(result);
        // The streamed message is evaluated only when the expectation fails, which is when `error`
        // holds a value, so the dereference runs only then.
        EXPECT_FALSE(result->error) << *result->error;
        EXPECT_FALSE(preparer.take(ticket)) << "a result is taken once";
    }
    const auto failed = preparer.take(broken);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->error);
    EXPECT_FALSE(failed->error->empty());
    // A failed load is kept as the job's own error, like any result, and is not marked as the
    // preparer being unavailable.
    EXPECT_FALSE(failed->preparerUnavailable);
}

TEST_F(InProcessOnLoop, ADiscardedJobIsNeitherPreparedNorTold) {
    const Ticket before = preparer.submit(jobFor("before"));
    const Ticket after = preparer.submit(jobFor("after"));
    // Discarded before its turn, so only `after` is prepared and told.
    preparer.discard(before);
    loop.runUntilIdle();
    EXPECT_EQ(told, std::vector<Ticket>{after});
    EXPECT_FALSE(library.saved.count("photo-before"));
    EXPECT_FALSE(preparer.take(before));
    // Discarded once prepared, before it was taken: the result is gone.
    preparer.discard(after);
    EXPECT_FALSE(preparer.take(after));
    preparer.discard(after);  // spent: nothing to do
}

TEST_F(InProcessOnLoop, TheHandlerMayTakeAndSubmitFromItsCall) {
    std::vector<bool> prepared;
    // The handler calls back into the preparer. It takes its own result and, on the first call
    // only, submits another job, which gets a later turn of the same `runUntilIdle`. Without the
    // size check it would submit on every call.
    preparer.setFinishedHandler([&](Ticket ticket) {
        told.push_back(ticket);
        const auto result = preparer.take(ticket);
        prepared.push_back(result && !result->error);
        if (told.size() == 1) preparer.submit(jobFor("next"));
    });
    preparer.submit(jobFor("first"));
    loop.runUntilIdle();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(prepared, (std::vector<bool>{true, true}));
    EXPECT_TRUE(library.saved.count("photo-next"));
}

TEST_F(InProcessOnLoop, WaitPreparesAtOnceAndTheTurnThenHasNothingToDo) {
    const Ticket ticket = preparer.submit(jobFor("waited"));
    // `wait` prepares on the spot and hands back the result itself. The queued turn later finds
    // nothing: no library calls, no handler call and nothing left for `take`.
    EXPECT_FALSE(preparer.wait(ticket, nullptr).error);
    EXPECT_TRUE(library.saved.count("photo-waited"));
    const auto calls = library.calls.size();
    loop.runUntilIdle();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(library.calls.size(), calls);
    EXPECT_FALSE(preparer.take(ticket));
}

TEST(InProcessPreparer, GoneBeforeItsTurnPreparesNothing) {
    RecordingImageLibrary library;
    ManualLoop loop;
    auto preparer = std::make_unique<InProcessPreparer>(library, &loop);
    preparer->submit(jobFor("late"));
    // Destroyed while its turn is still queued on the loop; that turn must then prepare nothing.
    preparer.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(library.calls.empty());
}

TEST(InProcessPreparer, WithoutALoopItPreparesWhenWaitedForAndHasNoHandler) {
    RecordingImageLibrary library;
    InProcessPreparer preparer(library);
    // With no loop there are no turns to report from, so setting a handler throws.
    EXPECT_THROW(preparer.setFinishedHandler([](Ticket) {}), Error);
    const Ticket ticket = preparer.submit(jobFor("plain"));
    EXPECT_TRUE(library.calls.empty());
    EXPECT_FALSE(preparer.take(ticket));
    // Only `wait` prepares here; until then `submit` has done no work.
    EXPECT_FALSE(preparer.wait(ticket, nullptr).error);
    EXPECT_EQ(library.saved.at("photo-plain"), (ImageSize{500, 375}));
}

}  // namespace
}  // namespace pelicarta
