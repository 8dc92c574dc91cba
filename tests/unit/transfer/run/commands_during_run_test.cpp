// Clearing, removing, adding and dropping while the real upload run works
// through its entries. The run lets other commands run only at its event
// points: after a row is marked as being sent, at each progress notification
// of the FTP client (one per stored file here), after a row is done and after
// an entry is taken off. Clearing means "stop after the file in flight".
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
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
    }

    // Runs `action` at the n-th event point of the run (1-based).
    void atEventPoint(int n, std::function<void()> action) {
        ui.onProcessEvents = [this, n, action] {
            if (ui.processEventsCalls == n) action();
        };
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
    RunHost host;
    PhotoQueue queue{ui, host};
    RecordingRunView view;
    RecordingFtp ftp;
    RecordingHttp http;
    NoImages images;
    InProcessPreparer preparer{images};
    TempDir work;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    Settings settings = runSettings();
    TSitePaths sitePaths = runSitePaths();
    UploadRun run{RunServices{ui, view, ftp, http, preparer, paths, random, clock}, settings,
                  sitePaths, queue};
};

TEST_F(CommandsDuringRun, UntouchedTheRunSendsEveryEntryWithFiveEventPointsEach) {
    run.transferCommand();
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stDone}));
    EXPECT_EQ(ui.processEventsCalls, 15);
    EXPECT_TRUE(queue.pending().empty());
}

// A clear at any event point of the first entry: that entry's files go on to
// the server, nothing after it is sent, and nothing is left to touch.
TEST_F(CommandsDuringRun, AClearAtAnyEventPointOfTheFirstEntryStopsTheRunAfterIt) {
    for (int point = 1; point <= 5; ++point) {
        SCOPED_TRACE(point);
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        ftp.stored.clear();
        ui.processEventsCalls = 0;
        atEventPoint(point, [this] { queue.Clear(); });
        run.transferCommand();
        EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1"}));
        EXPECT_EQ(ftp.stored.size(), 2u) << "the photo and thumbnail in flight";
        EXPECT_EQ(queue.table().rowCount(), 0);
        EXPECT_TRUE(queue.pending().empty());
        EXPECT_FALSE(queue.table().busy());
        EXPECT_FALSE(run.FRunning());
        EXPECT_FALSE(run.inProgress());
        EXPECT_FALSE(ftp.open);
        EXPECT_FALSE(view.visible);
    }
}

// Files added after the clear (the include command is enabled again by
// choosing a gallery) join the run; the entry in flight has no row to write.
TEST_F(CommandsDuringRun, FilesAddedAfterAClearAreSentByTheSameRun) {
    atEventPoint(2, [this] {
        queue.Clear();
        queue.addChosenFiles({"/4.jpg"});
    });
    run.transferCommand();
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "4"}));
    ASSERT_EQ(queue.table().rowCount(), 1);
    EXPECT_EQ(queue.table().row(0).Id, 4);
    EXPECT_EQ(queue.table().row(0).Estado, stDone);
    EXPECT_TRUE(queue.pending().empty());
}

// A drop during the run is discarded, also after a clear.
TEST_F(CommandsDuringRun, ADropAfterAClearIsStillDiscarded) {
    atEventPoint(1, [this] {
        queue.Clear();
        queue.dropFiles({"/5.jpg"});
    });
    run.transferCommand();
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_EQ(queue.lastId(), 3);
    EXPECT_TRUE(queue.pending().empty());
}

// Removing marked rows during the run: the row in flight is passed over, the
// waiting one goes and its entry is skipped.
TEST_F(CommandsDuringRun, RowsRemovedDuringTheRunAreSkipped) {
    atEventPoint(1, [this] {
        queue.table().setMarked(1, true);
        queue.table().setMarked(0, true);
        queue.Remove();
    });
    run.transferCommand();
    EXPECT_EQ(sentPhotos(), (std::vector<std::string>{"1", "3"}));
    ASSERT_EQ(queue.table().rowCount(), 2);
    EXPECT_EQ(queue.table().row(0).Id, 1);
    EXPECT_EQ(queue.table().row(1).Id, 3);
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone}));
    EXPECT_EQ(http.addresses.size(), 2u);
    EXPECT_TRUE(queue.pending().empty());
}

}  // namespace
}  // namespace pelicarta::test
