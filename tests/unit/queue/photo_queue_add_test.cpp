/*
 * Tests how PhotoQueue adds files: single AddFile calls, drops and dialog choices. Only names with
 * a .jpg, .jpeg or .gif extension, in any case, are taken. Each accepted file gets the next Id, a
 * waiting row that becomes current and a pending entry. Drops and dialog choices are sorted
 * without regard to case before Ids are handed out. A drop is refused with a message when no
 * gallery is selected and dropped silently during a run. The host's state is read again for each
 * file. Paths are cut to the Arquivo width, and adds wait a bounded number of rounds for a busy
 * table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "queue/photo_extension.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/queue/recording_observer.h"

namespace pelicarta {
namespace {

using test::FakeQueueHost;
using test::FakeUi;
using test::RecordingObserver;
using Paths = std::vector<std::string>;

class PhotoQueueAdd : public ::testing::Test {
protected:
    // Adding to a closed table throws, so every test starts with it open.
    PhotoQueueAdd() { queue.table().open(); }
    Paths arquivos() const {
        Paths out;
        for (int i = 0; i < queue.table().rowCount(); ++i)
            out.push_back(queue.table().row(i).Arquivo);
        return out;
    }
    std::vector<std::int32_t> ids() const {
        std::vector<std::int32_t> out;
        for (int i = 0; i < queue.table().rowCount(); ++i) out.push_back(queue.table().row(i).Id);
        return out;
    }
    Paths pendingPaths() const {
        Paths out;
        for (const auto& e : queue.pending()) out.push_back(e.path);
        return out;
    }

    FakeUi ui;
    FakeQueueHost host;
    // Declared after ui and host, so both exist when the queue is built from them.
    PhotoQueue queue{ui, host};
};

struct NameCase {
    const char* path;
    bool accepted;
};

TEST_F(PhotoQueueAdd, TakesOnlyJpegAndGifNamesAndCountsOnlyThose) {
    // The extension is taken from the last dot of the last path part: a slash or backslash after
    // the dot leaves none, and only .jpg, .jpeg and .gif pass, whatever their case.
    const NameCase cases[] = {
        {"a.jpg", true},
        {"b.JPG", true},
        {"c.Jpeg", true},
        {"d.gif", true},
        {"e.png", false},
        {"f.jpe", false},
        {"g", false},
        {"/fotos.novas/h", false},
        {"/fotos/x.JPG/", false},
        {"/a.b/c.GiF", true},
        {"noext.", false},
        {"/f/a.jpg.bak", false},
        {"C:\\fotos.novas\\h", false},
        {"/f/a:b.jpeg", true},
        {"", false},
    };
    // Only accepted names raise expectedId, so a rejected name must leave lastId, the row count
    // and FPending unchanged.
    std::int32_t expectedId = 0;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        queue.AddFile(c.path, 12);
        if (c.accepted) ++expectedId;
        EXPECT_EQ(queue.lastId(), expectedId);
        ASSERT_EQ(queue.table().rowCount(), expectedId);
        ASSERT_EQ(queue.pending().size(), static_cast<std::size_t>(expectedId));
        if (!c.accepted) continue;
        const QueueRow& row = queue.table().row(expectedId - 1);
        EXPECT_EQ(row.Id, expectedId);
        EXPECT_EQ(row.Arquivo, c.path);
        EXPECT_EQ(row.Galeria, 12);
        EXPECT_EQ(row.Estado, stWaiting);
        EXPECT_EQ(row.Msg, "");
        EXPECT_EQ(queue.pending().back().path, c.path);
        EXPECT_EQ(queue.pending().back().id, expectedId);
        // Each added row becomes the current one.
        EXPECT_EQ(queue.table().current(), expectedId - 1);
    }
    // Rejected names are skipped without any message.
    EXPECT_TRUE(ui.shown.empty());
}

// The result includes the dot; a dot alone gives ".", and a dot in a directory name gives nothing.
TEST(ExtractFileExt, TakesTheTextFromTheLastDotUnlessADelimiterFollows) {
    EXPECT_EQ(extractFileExt("/a/b.c.Jpeg"), ".Jpeg");
    EXPECT_EQ(extractFileExt("/a.b/c"), "");
    EXPECT_EQ(extractFileExt("/a/c."), ".");
    EXPECT_EQ(extractFileExt("c"), "");
    EXPECT_EQ(extractFileExt("/a/.jpg"), ".jpg");
}

// The signal of the commit comes before the pending entry; the refresh after
// it, so the "Transferir" rule sees the new entry.
TEST_F(PhotoQueueAdd, TheLastSignalOfAnAddSeesThePendingEntry) {
    RecordingObserver rec(queue.table());
    std::vector<std::size_t> pendingAtSignal;
    rec.onData = [&] { pendingAtSignal.push_back(queue.pending().size()); };
    queue.AddFile("/f/a.jpg", 1);
    ASSERT_EQ(pendingAtSignal.size(), 8u);  // move, five fields, commit, refresh
    // Index 6 is the commit's signal, sent before the entry is pushed; index 7 is the refresh
    // after it.
    EXPECT_EQ(pendingAtSignal[6], 0u);
    EXPECT_EQ(pendingAtSignal[7], 1u);
}

TEST_F(PhotoQueueAdd, DropSortsIgnoringCaseAndHandsOutIdsInThatOrder) {
    // The names are sorted without regard to case, then the .txt file is skipped, giving
    // "/a/y.jpg" Id 1, "/a/Z.jpg" Id 2 and "/b/X.jpg" Id 3.
    queue.dropFiles({"/b/X.jpg", "/a/y.jpg", "/a/notes.txt", "/a/Z.jpg"});
    EXPECT_EQ(arquivos(), (Paths{"/a/y.jpg", "/a/Z.jpg", "/b/X.jpg"}));
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(pendingPaths(), arquivos());
    // The last row added, index 2, is current.
    EXPECT_EQ(queue.table().current(), 2);
    // The sort compares through the host, which counts the calls.
    EXPECT_GT(host.comparisons, 0);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(PhotoQueueAdd, DropWithoutAGalleryIsRefusedWithAMessage) {
    queue.AddFile("/a.jpg", 1);
    host.gallery.reset();
    queue.dropFiles({"/b.jpg", "/c.jpg"});
    // One message for the whole drop, not one per file.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "\xC9 preciso selecionar um \xC1lbum antes de adicionar arquivos.");
    EXPECT_EQ(ui.shown[0].caption, kApplicationTitle);
    EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(queue.table().rowCount(), 1);
    EXPECT_EQ(queue.pending().size(), 1u);
    EXPECT_EQ(queue.lastId(), 1);
}

TEST_F(PhotoQueueAdd, DropDuringARunIsDiscardedSilently) {
    // With a run in progress, a drop adds nothing and shows nothing.
    host.isRunning = true;
    queue.dropFiles({"/b.jpg", "/c.jpg"});
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_TRUE(queue.pending().empty());
    EXPECT_EQ(queue.lastId(), 0);
    EXPECT_TRUE(ui.shown.empty());
}

// FRunning and the gallery are read anew for every file of a drop.
TEST_F(PhotoQueueAdd, DropReadsRunningAndGalleryForEachFile) {
    RecordingObserver rec(queue.table());
    // Mid-drop, the gallery changes to 8 after the first row and a run starts after the second, so
    // the third file is never added.
    rec.onData = [&] {
        if (queue.table().rowCount() == 1) host.gallery = 8;
        if (queue.table().rowCount() == 2) host.isRunning = true;
    };
    queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
    ASSERT_EQ(queue.table().rowCount(), 2);
    EXPECT_EQ(queue.table().row(0).Galeria, 7);
    EXPECT_EQ(queue.table().row(1).Galeria, 8);
    EXPECT_EQ(queue.lastId(), 2);
}

// Each path is cut to the width of Arquivo before anything else, so a long
// name loses its extension and is skipped; one that fits exactly is kept.
TEST_F(PhotoQueueAdd, DropCutsPathsToTheFieldWidth) {
    // fits is exactly the field width (1 + W-5 + 4). tooLong, once cut to width W, is a slash and
    // W-1 letters, so it has no extension left and is skipped.
    const std::string fits = "/" + std::string(QueueTable::kArquivoWidth - 5, 'f') + ".jpg";
    const std::string tooLong = "/" + std::string(QueueTable::kArquivoWidth, 'g') + ".jpg";
    ASSERT_EQ(fits.size(), QueueTable::kArquivoWidth);
    queue.dropFiles({tooLong, fits});
    EXPECT_EQ(arquivos(), (Paths{fits}));
    EXPECT_EQ(pendingPaths(), (Paths{fits}));
    EXPECT_EQ(queue.lastId(), 1);
}

TEST_F(PhotoQueueAdd, DialogChoiceIsSortedAndIgnoresRunning) {
    // The dialog ignores isRunning. The long name still passes the extension check: its row holds
    // the cut path while its pending entry keeps the whole one.
    host.isRunning = true;
    const std::string longName = "/" + std::string(600, 'l') + ".jpg";
    queue.addChosenFiles({"/q/B.gif", longName, "/q/a.JPEG"});
    EXPECT_EQ(arquivos(),
              (Paths{longName.substr(0, QueueTable::kArquivoWidth), "/q/a.JPEG", "/q/B.gif"}));
    // The pending entry keeps the path exactly as it came.
    EXPECT_EQ(pendingPaths(), (Paths{longName, "/q/a.JPEG", "/q/B.gif"}));
}

TEST_F(PhotoQueueAdd, DialogWithAnEmptyListAddsItsSingleFileName) {
    // With an empty list, the second argument is the single file added; with an empty list and no
    // name, nothing is added and lastId stays 1.
    queue.addChosenFiles({}, "/q/only.jpg");
    EXPECT_EQ(arquivos(), (Paths{"/q/only.jpg"}));
    queue.addChosenFiles({});
    EXPECT_EQ(queue.lastId(), 1);
}

TEST_F(PhotoQueueAdd, DialogWithoutAGalleryAddsNothing) {
    // Without a gallery, the dialog path shows kNoGalleryText and adds nothing.
    host.gallery.reset();
    queue.addChosenFiles({"/q/a.jpg"});
    EXPECT_EQ(queue.table().rowCount(), 0);
    EXPECT_EQ(queue.lastId(), 0);
    EXPECT_EQ(ui.texts(), (Paths{PhotoQueue::kNoGalleryText}));
}

TEST_F(PhotoQueueAdd, TheSameFileTwiceGivesTwoRowsAndTwoEntries) {
    // There is no duplicate check, so the same path gives two Ids and two entries.
    queue.AddFile("/f/a.jpg", 1);
    queue.AddFile("/f/a.jpg", 2);
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 2}));
    ASSERT_EQ(queue.pending().size(), 2u);
    EXPECT_EQ(queue.pending()[0].id, 1);
    EXPECT_EQ(queue.pending()[1].id, 2);
}

TEST_F(PhotoQueueAdd, IdsGoOnAfterAClear) {
    queue.dropFiles({"/1.jpg", "/2.jpg", "/3.jpg"});
    // Clear leaves lastId at 3, so the next add gets Id 4.
    queue.Clear();
    queue.AddFile("/4.jpg", 1);
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{4}));
}

TEST_F(PhotoQueueAdd, AddWaitsWhileTheTableIsBusy) {
    queue.table().setBusy(true);
    // The busy flag clears during the third processEvents call, so the add waits exactly three
    // rounds and then appends.
    ui.onProcessEvents = [&] {
        if (ui.processEventsCalls == 3) queue.table().setBusy(false);
    };
    queue.AddFile("/a.jpg", 1);
    EXPECT_EQ(ui.processEventsCalls, 3);
    EXPECT_EQ(queue.table().rowCount(), 1);
}

// A flag that never clears belongs to work further down the stack: the add
// goes on after a bounded wait instead of hanging.
TEST_F(PhotoQueueAdd, AStuckBusyFlagDoesNotHangTheAdd) {
    // The flag never clears, so the add waits exactly kMaxWaitRounds rounds and then appends
    // anyway.
    queue.table().setBusy(true);
    queue.AddFile("/a.jpg", 1);
    EXPECT_EQ(ui.processEventsCalls, PhotoQueue::kMaxWaitRounds);
    EXPECT_EQ(queue.table().rowCount(), 1);
}

// An add that runs while another one waits takes its own Id; the rows may
// then be out of Id order and are still found by Id.
TEST_F(PhotoQueueAdd, AnAddDuringTheWaitGetsItsOwnId) {
    queue.table().setBusy(true);
    // The hook runs once, during the outer add's first wait: it clears busy and adds the inner
    // file.
    ui.onProcessEvents = [&] {
        // The hook clears itself first, so the inner add does not start another inner add.
        ui.onProcessEvents = nullptr;
        queue.table().setBusy(false);
        queue.AddFile("/inner.jpg", 1);
    };
    queue.AddFile("/outer.jpg", 1);
    // The outer add already holds Id 1 when it starts waiting, so the inner add takes Id 2 and is
    // appended first; FPending follows the order of appends, not of Ids.
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(queue.table().findById(1), 1);
    EXPECT_EQ(queue.table().findById(2), 0);
    ASSERT_EQ(queue.pending().size(), 2u);
    EXPECT_EQ(queue.pending()[0].path, "/inner.jpg");
}

}  // namespace
}  // namespace pelicarta

namespace pelicarta {
namespace {

// The same add checks as above, with real files in a temporary directory so their contents can
// differ from their names.
class PhotoQueueSilence : public ::testing::Test {
protected:
    PhotoQueueSilence() { queue.table().open(); }
    // Writes the bytes under that name and returns the file's full path.
    std::string file(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return dir.file(name);
    }
    Paths arquivos() const {
        Paths out;
        for (int i = 0; i < queue.table().rowCount(); ++i)
            out.push_back(queue.table().row(i).Arquivo);
        return out;
    }

    test::TempDir dir;
    test::FakeUi ui;
    test::FakeQueueHost host;
    PhotoQueue queue{ui, host};
};

// Only the extension is looked at: a name without a photo's extension is
// skipped without a word, and a file with a photo's name is queued whatever it
// holds (it fails at its turn, on its own row), by either way of adding.
TEST_F(PhotoQueueSilence, OnlyTheExtensionDecidesAndNothingIsShown) {
    // The explicit length keeps every byte, embedded zeros included; the contents are never read
    // by the add.
    const std::string jpeg = file("b.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    const std::string text = file("a.jpg", "this is a text");
    const std::string empty = file("c\xC3\xA7.gif", "");
    const std::string notes = file("notas.txt", "x");
    const std::string png = file("d.png", "\x89PNG");
    struct Way {
        const char* what;
        std::function<void(Paths)> add;
    };
    const Way ways[] = {
        {"drop", [&](Paths paths) { queue.dropFiles(std::move(paths)); }},
        {"dialog", [&](Paths paths) { queue.addChosenFiles(std::move(paths)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Reopening empties the table, so each way of adding starts from no rows.
        queue.table().close();
        queue.table().open();
        way.add({text, notes, jpeg, empty, png});
        // Sorted by name, the three photo-named files are kept whatever they hold, each as a
        // waiting row; the .txt and .png files are dropped.
        EXPECT_EQ(arquivos(), (Paths{text, jpeg, empty}));
        for (int i = 0; i < queue.table().rowCount(); ++i)
            EXPECT_EQ(queue.table().row(i).Estado, stWaiting);
        EXPECT_TRUE(ui.shown.empty());
    }
}

}  // namespace
}  // namespace pelicarta
