// The user's commands at each moment of an entry, while the run's operations
// are in flight for a few turns of the loop as over the network: removing a
// waiting row, clearing the queue, a modal dialog held open, and the close
// question answered Yes or No. Whatever the moment, what the server and the
// site received is what the rows say, nothing is started while a modal box
// is open, and nothing is sent after Yes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/image_library.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_ui.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

// Every command the server received and every registration the site got, in
// order, with the turn of the loop at which each one arrived.
struct Wire {
    std::vector<std::string> lines;
    std::vector<int> turns;
    const ManualLoop* loop = nullptr;
    void add(const std::string& line) {
        lines.push_back(line);
        turns.push_back(loop->turns);
    }
};

class LoggingFtp : public FtpClient {
public:
    LoggingFtp(Wire& wire, int session) : wire_(wire), session_(session) {}
    void setWorkHandler(WorkHandler handler) override { work_ = std::move(handler); }
    void setWaitHandler(WaitHandler handler) override { wait_ = std::move(handler); }
    void connect(const std::string&, const std::string&, const std::string&) override {
        log("CONNECT");
        open_ = true;
    }
    bool connected() override { return open_; }
    void disconnect() override {
        if (!open_) return;
        log("DISCONNECT");
        open_ = false;
    }
    void changeDir(const std::string& path) override { log("CWD " + path); }
    void makeDir(const std::string& path) override { log("MKD " + path); }
    void put(const std::string&, const std::string& remoteName) override {
        // The link's abort shows at the client's waits.
        if (wait_) wait_();
        log("STOR " + remoteName);
        if (work_) work_(1);
    }

private:
    void log(const std::string& line) { wire_.add(std::to_string(session_) + " " + line); }
    Wire& wire_;
    int session_;
    bool open_ = false;
    WorkHandler work_;
    WaitHandler wait_;
};

enum class Moment {
    BeforeItsFirstCommand,
    DuringThePreparation,
    DuringTheWaitForTheFolder,
    DuringTheStoreOfThePhoto,
    DuringTheStoreOfTheThumbnail,
    DuringTheRegistration,
};

enum class Action { RemoveAWaitingRow, ClearTheQueue, OpenADialog, CloseYes, CloseNo };

const char* nameOf(Moment m) {
    switch (m) {
    case Moment::BeforeItsFirstCommand:
        return "before its first command";
    case Moment::DuringThePreparation:
        return "during its preparation";
    case Moment::DuringTheWaitForTheFolder:
        return "during the wait for its folder";
    case Moment::DuringTheStoreOfThePhoto:
        return "during the store of its photo";
    case Moment::DuringTheStoreOfTheThumbnail:
        return "during the store of its thumbnail";
    case Moment::DuringTheRegistration:
        return "during its registration";
    }
    return "";
}

const char* nameOf(Action a) {
    switch (a) {
    case Action::RemoveAWaitingRow:
        return "remove a waiting row";
    case Action::ClearTheQueue:
        return "clear the queue";
    case Action::OpenADialog:
        return "a dialog open for a while";
    case Action::CloseYes:
        return "close question, Yes";
    case Action::CloseNo:
        return "close question, No";
    }
    return "";
}

class UserMoments : public testing::Test {
protected:
    UserMoments() {
        wire.loop = &loop;
        queue.table().open();
        host.run = &run;
        run.addObserver(&turns);
    }
    void fill(int count) {
        queue.table().close();
        queue.table().open();
        queue.pending().clear();
        std::vector<std::string> files;
        for (int i = 1; i <= count; ++i) files.push_back("/" + std::to_string(i) + ".jpg");
        queue.dropFiles(files);
        wire = Wire{};
        wire.loop = &loop;
    }
    std::unique_ptr<FtpLink> newLink() {
        clients.push_back(std::make_unique<LoggingFtp>(wire, static_cast<int>(clients.size())));
        return inlineLink(loop, *clients.back(), 2);
    }
    // The turn (from the run's start) at which the first line holding `text`
    // (after the first holding `after`) arrived.
    int arrival(const std::string& text, const std::string& after = {}) const {
        std::size_t from = 0;
        if (!after.empty()) {
            while (from < wire.lines.size() && wire.lines[from].find(after) == std::string::npos)
                ++from;
        }
        for (std::size_t i = from; i < wire.lines.size(); ++i)
            if (wire.lines[i].find(text) != std::string::npos)
                return wire.turns[i] - turns.confirmed;
        ADD_FAILURE() << "never came: " << text;
        return -1;
    }
    bool runToTheEnd() {
        const bool ended = runToEnd(loop, run);
        loop.beforeTurn = nullptr;
        loop.runUntilIdle();
        return ended;
    }
    std::set<std::string> registered() const {
        std::set<std::string> out;
        for (const std::string& line : wire.lines)
            if (line.rfind("GET ", 0) == 0) out.insert(line.substr(4));
        return out;
    }
    // The registered name of each entry whose row was told it is done (its
    // row may have been cleared since).
    std::set<std::string> doneRows() const {
        std::set<std::string> out;
        for (const EntryOutcome& o : turns.outcomes)
            if (o.state == stDone) out.insert(o.remotePhoto);
        return out;
    }

    ManualLoop loop;
    Wire wire;
    FakeUi ui;
    RunHost host;
    PhotoQueue queue{ui, host};
    RecordingRunView view;
    std::vector<std::unique_ptr<LoggingFtp>> clients;
    // Each registration is answered three turns after it was asked.
    TurnSite site{loop, 3, [this](const std::string& name) { wire.add("GET " + name); }};
    NoImages images;
    InProcessPreparer inProcess{images};
    LoopPreparer preparer{loop, inProcess, true};
    TempDir work;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    Settings settings = runSettings();
    TSitePaths sitePaths = runSitePaths();
    UploadRun run{RunServices{ui, view, loop, [this] { return newLink(); }, site, preparer, paths,
                              random, clock},
                  settings, sitePaths, queue};
    TurnLog turns{loop};
};

TEST_F(UserMoments, WhatTheServerAndTheSiteGetIsWhatTheRowsSay) {
    // An untouched run finds the turns of the second entry's moments.
    fill(3);
    run.transferCommand();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_EQ(registered().size(), 3u);
    // Names are "<file>-<number>.jpg"; the second entry drew 6.
    const std::map<Moment, int> at = {
        {Moment::BeforeItsFirstCommand, turns.started[2] - turns.confirmed + 1},
        {Moment::DuringThePreparation, turns.started[2] - turns.confirmed + 2},
        {Moment::DuringTheWaitForTheFolder, arrival("CWD /www/7/", "GET 1-5.jpg") - 1},
        {Moment::DuringTheStoreOfThePhoto, arrival("STOR 2-6.jpg") - 1},
        {Moment::DuringTheStoreOfTheThumbnail, arrival("STOR th-2-6.jpg") - 1},
        {Moment::DuringTheRegistration, arrival("GET 2-6.jpg") - 1},
    };
    for (const auto& [moment, turn] : at) {
        for (const Action action : {Action::RemoveAWaitingRow, Action::ClearTheQueue,
                                    Action::OpenADialog, Action::CloseYes, Action::CloseNo}) {
            SCOPED_TRACE(std::string(nameOf(moment)) + ", " + nameOf(action));
            fill(3);
            random.nextValue = 5;
            turns.outcomes.clear();
            std::size_t linesAtAction = 0;
            bool acted = false;
            int modalUntil = -1;
            std::size_t linesAtModal = 0;
            std::size_t mostDuringModal = 0;
            const int first = loop.turns;
            loop.beforeTurn = [&](int now) {
                if (modalUntil >= 0) {
                    mostDuringModal = std::max(mostDuringModal, wire.lines.size() - linesAtModal);
                    if (now - first >= modalUntil) {
                        ui.modal = false;
                        modalUntil = -1;
                    }
                }
                if (acted || now - first != turn) return;
                acted = true;
                // The second entry is under way at every moment.
                EXPECT_EQ(queue.table().row(1).Estado, stTransferring);
                linesAtAction = wire.lines.size();
                switch (action) {
                case Action::RemoveAWaitingRow:
                    queue.table().setCurrent(2);
                    queue.Remove();
                    break;
                case Action::ClearTheQueue:
                    queue.Clear();
                    break;
                case Action::OpenADialog:
                    ui.modal = true;
                    modalUntil = turn + 40;
                    linesAtModal = wire.lines.size();
                    break;
                case Action::CloseYes:
                case Action::CloseNo:
                    ui.answers = {action == Action::CloseYes ? MsgResult::Yes : MsgResult::No};
                    // The question's box turns the loop while it is open.
                    ui.whileBoxOpen = [&](const MessageBoxRequest&) {
                        const std::size_t before = wire.lines.size();
                        for (int i = 0; i < 30; ++i) loop.runOne();
                        mostDuringModal = std::max(mostDuringModal, wire.lines.size() - before);
                    };
                    const bool yes =
                        confirm(ui, "Existem arquivos sendo transferidos.", "Sair do programa");
                    linesAtAction = wire.lines.size();
                    if (yes) run.requestCancel();
                    ui.whileBoxOpen = nullptr;
                    break;
                }
            };
            run.transferCommand();
            ASSERT_TRUE(runToTheEnd());
            ASSERT_TRUE(acted);
            EXPECT_FALSE(run.inProgress());

            // Each registration is of a photo whose row says it is done, and
            // each such row's photo was registered.
            EXPECT_EQ(registered(), doneRows());
            // A box open holds every step: at most the operation in flight ends.
            EXPECT_LE(mostDuringModal, 1u);

            switch (action) {
            case Action::RemoveAWaitingRow:
                EXPECT_EQ(queue.table().rowCount(), 2);
                EXPECT_EQ(registered(), (std::set<std::string>{"1-5.jpg", "2-6.jpg"}));
                break;
            case Action::ClearTheQueue:
                EXPECT_EQ(queue.table().rowCount(), 0);
                for (const std::string& line : wire.lines)
                    EXPECT_EQ(line.find("3-"), std::string::npos) << line;
                break;
            case Action::OpenADialog:
            case Action::CloseNo:
                EXPECT_EQ(registered(), (std::set<std::string>{"1-5.jpg", "2-6.jpg", "3-7.jpg"}));
                break;
            case Action::CloseYes: {
                // Nothing after Yes but the connection's close.
                for (std::size_t i = linesAtAction; i < wire.lines.size(); ++i)
                    EXPECT_NE(wire.lines[i].find("DISCONNECT"), std::string::npos)
                        << "after Yes: " << wire.lines[i];
                EXPECT_EQ(queue.table().rowCount(), 3);
                EXPECT_FALSE(run.FRunning());
                break;
            }
            }
        }
    }
}

// Four sessions under way; a dialog held open longer than several steps:
// every session holds (only what was in flight arrives), then all go on.
TEST_F(UserMoments, AModalBoxHeldOpenHoldsEverySessionUntilItCloses) {
    settings.Conexao.Simultaneos = 4;
    fill(8);
    std::size_t linesAtOpen = 0;
    std::vector<std::int16_t> statesAtOpen;
    bool opened = false;
    bool closed = false;
    std::size_t arrivedWhileOpen = 0;
    loop.beforeTurn = [&](int) {
        if (!opened && turns.started.size() == 4) {
            opened = true;
            ui.modal = true;
            linesAtOpen = wire.lines.size();
            for (int i = 0; i < queue.table().rowCount(); ++i)
                statesAtOpen.push_back(queue.table().row(i).Estado.value_or(0));
        }
    };
    run.transferCommand();
    ASSERT_TRUE(loop.runUntil([&] { return opened; }));
    // Far longer than any step takes.
    for (int i = 0; i < 300; ++i) loop.runOne();
    arrivedWhileOpen = wire.lines.size() - linesAtOpen;
    std::vector<std::int16_t> statesWhileOpen;
    for (int i = 0; i < queue.table().rowCount(); ++i)
        statesWhileOpen.push_back(queue.table().row(i).Estado.value_or(0));
    EXPECT_LE(arrivedWhileOpen, 4u) << "one operation in flight per session at most";
    EXPECT_EQ(std::count(statesWhileOpen.begin(), statesWhileOpen.end(), stWaiting),
              std::count(statesAtOpen.begin(), statesAtOpen.end(), stWaiting))
        << "no entry taken while the box was open";
    EXPECT_TRUE(run.inProgress());
    ui.modal = false;
    closed = true;
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(closed);
    EXPECT_EQ(registered().size(), 8u);
    EXPECT_EQ(doneRows().size(), 8u);
}

}  // namespace
}  // namespace pelicarta::test
