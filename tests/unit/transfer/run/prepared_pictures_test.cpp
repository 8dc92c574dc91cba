// What the upload run publishes in PreparedPictures: an entry's prepared photo
// and thumbnail, under their local names, while the entry is being sent; never
// an entry whose preparation failed; nothing of an entry once the next one has
// begun; and nothing at all once the run has ended, whether it ran to the end,
// was cut short by a clear, or ended with a row removed on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_ui.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "platform/photo_preparer.h"
#include "transfer/prepared_pictures.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

// Writes "photo of <source>" and "thumb of <source>" at once; a source named
// in `failing` gets an error instead.
class WritingPreparer : public PhotoPreparer {
public:
    Ticket submit(const PrepJob& job) override {
        writeFile(job.photoTarget, "photo of " + job.source);
        writeFile(job.thumbTarget, "thumb of " + job.source);
        jobs_[++last_] = job;
        return last_;
    }
    PrepResult wait(Ticket ticket, const std::function<void()>&) override {
        const PrepJob job = jobs_.at(ticket);
        jobs_.erase(ticket);
        if (failing.count(job.source)) return {std::string("Arquivo danificado."), false};
        return {};
    }
    void discard(Ticket ticket) override { jobs_.erase(ticket); }
    std::set<std::string> failing;

private:
    std::map<Ticket, PrepJob> jobs_;
    Ticket last_ = 0;
};

class NoSite : public HttpClient {
public:
    std::string get(const std::string&) override { return {}; }
    void disconnect() override {}
};

// What the registry held at one store: Id -> the picture, and the contents
// of its files then.
struct Seen {
    std::map<std::int32_t, PreparedPicture> pictures;
    std::map<std::int32_t, std::string> thumbText;
    std::set<std::int32_t> preparing;  // rows marked as being prepared
};

class RunPublishes : public testing::Test {
protected:
    RunPublishes() {
        queue.table().open();
        host.run = &run;
        run.setPreparedPictures(&pictures);
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        ftp.onPut = [this](const std::string& local) {
            Seen seen;
            for (std::int32_t id : pictures.ids()) {
                const PreparedPicture picture = *pictures.find(id);
                seen.pictures[id] = picture;
                seen.thumbText[id] =
                    std::filesystem::exists(picture.thumb) ? readFile(picture.thumb) : "(gone)";
            }
            for (int r = 0; r < queue.table().rowCount(); ++r) {
                const QueueRow& row = queue.table().row(r);
                if (pictures.isPreparing(row.Id, row.Arquivo)) seen.preparing.insert(row.Id);
            }
            seenAt[local] = seen;
            if (atPut) atPut();
        };
    }
    std::int32_t idOf(int row) const { return queue.table().row(row).Id; }

    void transfer() {
        run.transferCommand();
        ASSERT_TRUE(runToEnd(loop, run));
    }

    ManualLoop loop;
    FakeUi ui;
    RunHost host;
    PhotoQueue queue{ui, host};
    RecordingRunView view;
    RecordingFtp ftp;
    NoSite site;
    LoopHttp http{loop, site};
    WritingPreparer writer;
    LoopPreparer preparer{loop, writer};
    TempDir work;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    Settings settings = runSettings();
    TSitePaths sitePaths = runSitePaths();
    PreparedPictures pictures;
    UploadRun run{RunServices{ui, view, loop, [this] { return inlineLink(loop, ftp); }, http,
                              preparer, paths, random, clock},
                  settings, sitePaths, queue};
    std::map<std::string, Seen> seenAt;  // by the local file stored
    std::function<void()> atPut;
};

TEST_F(RunPublishes, EachEntryAloneWhileItsFilesAreStoredAndNothingAfterTheRun) {
    transfer();
    ASSERT_EQ(seenAt.size(), 6u);  // a photo and a thumbnail per entry
    std::set<std::int32_t> published;
    for (const auto& [local, seen] : seenAt) {
        SCOPED_TRACE(local);
        ASSERT_EQ(seen.pictures.size(), 1u);
        const auto& [id, picture] = *seen.pictures.begin();
        published.insert(id);
        // The entry being stored, under the local names it is stored from.
        EXPECT_TRUE(local == picture.photo || local == picture.thumb);
        const int row = queue.table().findById(id);
        ASSERT_GE(row, 0);
        EXPECT_EQ(picture.source, queue.table().row(row).Arquivo);
        EXPECT_EQ(seen.thumbText.at(id), "thumb of " + picture.source);
    }
    EXPECT_EQ(published, (std::set<std::int32_t>{idOf(0), idOf(1), idOf(2)}));
    EXPECT_TRUE(pictures.empty());
}

TEST_F(RunPublishes, AFailedPreparationIsNeverPublished) {
    writer.failing = {"/2.jpg"};
    transfer();
    ASSERT_EQ(seenAt.size(), 4u);
    for (const auto& [local, seen] : seenAt) {
        ASSERT_EQ(seen.pictures.size(), 1u);
        EXPECT_NE(seen.pictures.begin()->second.source, "/2.jpg");
    }
    EXPECT_EQ(queue.table().row(1).Estado, stError);
    EXPECT_TRUE(pictures.empty());
}

// The entries prepared ahead are marked as being prepared until their turn
// takes the result: a reader waiting on a mark hears of its end, whether the
// pictures came or the preparation failed.
TEST_F(RunPublishes, EntriesAheadAreMarkedAsBeingPreparedUntilTheirTurnTakesTheResult) {
    writer.failing = {"/2.jpg"};
    std::vector<std::int32_t> heard;
    pictures.setListener([&](std::int32_t id) { heard.push_back(id); });
    transfer();
    ASSERT_EQ(seenAt.size(), 4u);
    for (const auto& [local, seen] : seenAt) {
        SCOPED_TRACE(local);
        ASSERT_EQ(seen.pictures.size(), 1u);
        if (seen.pictures.count(idOf(0)))  // the two others still on their way
            EXPECT_EQ(seen.preparing, (std::set<std::int32_t>{idOf(1), idOf(2)}));
        else  // the third's: the failed second neither marked nor published
            EXPECT_TRUE(seen.pictures.count(idOf(2)) && seen.preparing.empty());
    }
    // Every entry's mark ended within the listener's hearing.
    for (const int row : {0, 1, 2})
        EXPECT_NE(std::find(heard.begin(), heard.end(), idOf(row)), heard.end()) << row;
    EXPECT_TRUE(pictures.empty());
}

// At the first store the user clears the list, or removes the last row: the
// run ends after the entry in flight, or skips the removed row; either way
// nothing stays published.
TEST_F(RunPublishes, ARunEndedByAClearOrWithARowRemovedLeavesNothing) {
    const struct {
        const char* what;
        std::function<void(PhotoQueue&)> action;
        std::size_t stores;
    } cases[] = {
        {"clear", [](PhotoQueue& q) { q.Clear(); }, 2},
        {"remove the last row",
         [](PhotoQueue& q) {
             q.table().setCurrent(2);
             q.Remove();
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seenAt.clear();
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
        bool done = false;
        atPut = [&] {
            if (done) return;
            done = true;
            c.action(queue);
        };
        transfer();
        EXPECT_EQ(seenAt.size(), c.stores);
        EXPECT_TRUE(pictures.empty());
    }
}

}  // namespace
}  // namespace pelicarta::test
