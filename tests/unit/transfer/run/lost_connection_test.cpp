// A lost FTP connection has one outcome whatever the moment of the entry at
// which it is lost: the entry that finds it lost (the first one that needs the
// connection afterwards) ends "Sem conexão.", the run opens a new connection
// and the next entries go on; nothing is registered that was not stored whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/freeimage/freeimage_library.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

using Log = std::vector<std::string>;

// One log for both clients, so that it shows the order of FTP and HTTP steps.
// "LOST" marks the moment the test drops the connection.
struct Exchange {
    Log log;
};

// A connection that works until the test drops it. Like the real client, it
// refuses a command once it is no longer connected.
class DroppableFtp : public FtpClient {
public:
    explicit DroppableFtp(Exchange& exchange) : x_(exchange) {}
    void setWorkHandler(WorkHandler) override {}
    void connect(const std::string&, const std::string&, const std::string&) override {
        x_.log.push_back("CONNECT");
        open_ = true;
    }
    bool connected() override { return open_; }
    void disconnect() override {
        x_.log.push_back("DISCONNECT");
        open_ = false;
    }
    void changeDir(const std::string& path) override { step("CWD " + path); }
    void makeDir(const std::string& path) override { step("MKD " + path); }
    void put(const std::string&, const std::string& remoteName) override {
        step("STOR " + remoteName);
    }

    void drop() {
        x_.log.push_back("LOST");
        open_ = false;
    }
    // Called after each command that succeeded.
    std::function<void(const std::string&)> afterStep;

private:
    void step(const std::string& line) {
        if (!open_) throw Error("Not connected to the FTP server.");
        x_.log.push_back(line);
        if (afterStep) afterStep(line);
    }
    Exchange& x_;
    bool open_ = false;
};

class RecordingSite : public HttpClient {
public:
    explicit RecordingSite(Exchange& exchange) : x_(exchange) {}
    std::string get(const std::string& url) override {
        const std::string name = url.substr(url.rfind('=') + 1);
        x_.log.push_back("GET " + name);
        if (duringGet) duringGet(name);
        return "OK";
    }
    void disconnect() override {}
    std::function<void(const std::string&)> duringGet;

private:
    Exchange& x_;
};

// The real library; `onPrepare` runs when the preparation of a file begins.
class WatchedImages : public FreeImageLibrary {
public:
    int getFileType(const std::string& path) override {
        if (onPrepare) onPrepare(path);
        return FreeImageLibrary::getFileType(path);
    }
    std::function<void(const std::string&)> onPrepare;
};

class QuietView : public RunView {
public:
    void showProgress(int) override {}
    void setProgressPosition(int) override {}
    void setProgressLabel(const std::string&) override {}
    void hideProgress() override {}
    int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 5; }
    void setStateColumnWidth(int) override {}
    void percentChanged() override {}
    bool gallerySelected() override { return true; }
};

class WorkDir : public SystemPaths {
public:
    explicit WorkDir(std::string path) : path_(std::move(path)) {}
    std::string executablePath() override { return "/nonexistent/pelicarta"; }
    std::string temporaryDirectory() override { return path_; }
    std::string currentDirectory() override { return "/nonexistent"; }

private:
    std::string path_;
};

class NoWait : public Clock {
public:
    LocalDate today() override { return {2026, 12, 15}; }
    void sleepMs(int) override {}
};

enum class Moment {
    BeforeTheEntry,
    DuringPreparation,
    BetweenPhotoAndThumbnail,
    DuringRegistration
};

const char* const kNoConnection = "Sem conex\xE3o.";
const char* const kPhotoDir = "CWD /fotos/12/";
const char* const kThumbDir = "CWD /fotos/12\\thumbs";

// Everything one entry sends when all goes well, in its order.
Log whole(const std::string& name) {
    return {kPhotoDir, "STOR " + name, kThumbDir, "STOR th-" + name, "GET " + name};
}

Log join(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct LossCase {
    const char* name;
    Moment moment;  // in the second entry, b
    int failedRow;  // the row of the entry that finds the connection lost
    Log exchange;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

// Entries a, b, c, d; the connection is lost once, at `moment` of b.
const LossCase kCases[] = {
    {"BeforeTheEntry", Moment::BeforeTheEntry, 1,
     join({{"CONNECT"},
           whole("a-5.jpg"),
           {"LOST", "CONNECT"},
           whole("c-7.jpg"),
           whole("d-8.jpg"),
           {"DISCONNECT"}})},
    {"DuringPreparation", Moment::DuringPreparation, 1,
     join({{"CONNECT"},
           whole("a-5.jpg"),
           {"LOST", "CONNECT"},
           whole("c-7.jpg"),
           whole("d-8.jpg"),
           {"DISCONNECT"}})},
    // The photo stays on the server unregistered; the next run sends b anew.
    {"BetweenPhotoAndThumbnail", Moment::BetweenPhotoAndThumbnail, 1,
     join({{"CONNECT"},
           whole("a-5.jpg"),
           {kPhotoDir, "STOR b-6.jpg", "LOST", "CONNECT"},
           whole("c-7.jpg"),
           whole("d-8.jpg"),
           {"DISCONNECT"}})},
    // b needs the connection no more: it is done, and c finds the loss.
    {"DuringRegistration", Moment::DuringRegistration, 2,
     join({{"CONNECT"},
           whole("a-5.jpg"),
           whole("b-6.jpg"),
           {"LOST", "CONNECT"},
           whole("d-8.jpg"),
           {"DISCONNECT"}})},
};

class LostConnection : public testing::TestWithParam<LossCase> {
protected:
    void SetUp() override {
        settings.Config = {"fotografo", "s3nha", "127.0.0.1", "/fotos", "http://site/"};
        settings.ImageLimits = {640, 120, 480, 90, 123};
        queue.table().open();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            writeJpeg(photos.file(name), 320, 240);
            queue.AddFile(photos.file(name), 12);
        }
    }

    // Drops the connection once, at the case's moment.
    void loseAt(Moment moment) {
        auto once = [this] {
            if (lost) return;
            lost = true;
            ftp.drop();
        };
        switch (moment) {
        case Moment::BeforeTheEntry:
            // The turn after a is done, before b begins.
            loop.beforeTurn = [this, once](int) {
                if (queue.table().row(0).Estado == stDone) once();
            };
            break;
        case Moment::DuringPreparation:
            images.onPrepare = [this, once](const std::string& path) {
                if (path == photos.file("b.jpg")) once();
            };
            break;
        case Moment::BetweenPhotoAndThumbnail:
            ftp.afterStep = [once](const std::string& line) {
                if (line == "STOR b-6.jpg") once();
            };
            break;
        case Moment::DuringRegistration:
            recordingSite.duringGet = [once](const std::string& name) {
                if (name == "b-6.jpg") once();
            };
            break;
        }
    }

    TempDir photos;
    TempDir work;
    ManualLoop loop;
    Exchange exchange;
    DroppableFtp ftp{exchange};
    RecordingSite recordingSite{exchange};
    LoopHttp site{loop, recordingSite};
    WatchedImages images;
    InProcessPreparer inProcess{images};
    // Each photo prepared at its turn, so that a preparation has its moment.
    LoopPreparer preparer{loop, inProcess, true};
    FakeUi ui;
    FakeQueueHost host;
    QuietView view;
    WorkDir paths{work.path() + "/"};
    CountingRandom random;
    NoWait clock;
    Settings settings;
    TSitePaths sitePaths{"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};
    PhotoQueue queue{ui, host};
    bool lost = false;
};

TEST_P(LostConnection, TheEntryThatFindsItLostFailsAndTheRunGoesOnOnANewConnection) {
    const LossCase& c = GetParam();
    loseAt(c.moment);
    UploadRun run(RunServices{ui, view, loop, [this] { return inlineLink(loop, ftp); }, site,
                              preparer, paths, random, clock},
                  settings, sitePaths, queue);
    run.transferCommand();
    ASSERT_TRUE(runToEnd(loop, run));

    ASSERT_TRUE(lost);
    EXPECT_EQ(exchange.log, c.exchange);
    for (int i = 0; i < queue.table().rowCount(); ++i) {
        const QueueRow& row = queue.table().row(i);
        if (i == c.failedRow) {
            EXPECT_EQ(row.Estado, stError) << i;
            EXPECT_EQ(row.Msg, kNoConnection) << i;
        } else {
            EXPECT_EQ(row.Estado, stDone) << i << " " << row.Msg;
        }
    }
    ASSERT_EQ(queue.pending().size(), 1u);
    EXPECT_EQ(queue.pending().front().id, queue.table().row(c.failedRow).Id);
    EXPECT_EQ(run.FDone(), 3);
    EXPECT_EQ(ui.shown.size(), 1u) << "only the question: the loss goes to the row";
}

INSTANTIATE_TEST_SUITE_P(Moments, LostConnection, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pelicarta::test
