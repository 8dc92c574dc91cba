// The upload run with several FTP sessions at once, over doubles whose every
// operation stays in flight for a few turns of the loop, as the real clients'
// operations do while the network answers: meanwhile the steps of the other
// sessions go on.
// What each session sends, what the site gets, what the rows show, a server's
// limit of logins, a connection lost in one session, and the window's
// commands while steps of several sessions are in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ftp/ftp_certificate_check.h"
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

// One log for every client: "<session> <what>", in the order things happen.
struct Exchange {
    std::vector<std::string> log;
    int open = 0;        // connections open now
    int maxOpen = 0;     // the server's limit of logins; 0: none
    int slowLogin = -1;  // the session whose operations stay in flight longer
    int refusalCode = 421;
    int badCertificate = -1;  // the session shown another certificate at its login
    std::string refusalText = "421 Too many connections from the same IP address.";
    // Called after each command of a session that succeeded.
    std::function<void(int session, const std::string& line)> afterStep;
    int waits = 0;
    std::function<void()> onWait;  // at every wait of any client
    // Folders as a server keeps them: CWD of a missing one and MKD of one
    // that exists are refused. Off: every CWD succeeds.
    bool folders = false;
    std::set<std::string> made;
    int refusedMkd = 0;
    std::map<int, bool> storing;  // by session: its last line was a STOR
    int mostStoring = 0;          // sessions storing at once, over the run
};

class WaitingFtp : public FtpClient {
public:
    WaitingFtp(Exchange& x, int session) : x_(x), session_(session) {}
    ~WaitingFtp() override {
        if (open_) --x_.open;
    }
    void setWorkHandler(WorkHandler handler) override { work_ = std::move(handler); }
    void setWaitHandler(WaitHandler handler) override { wait_ = std::move(handler); }
    void connect(const std::string&, const std::string&, const std::string&) override {
        wait();
        if (session_ == x_.badCertificate) {
            log("CERTIFICATE REFUSED");
            throw FtpCertificateError("O certificado do servidor FTP mudou.", "AB:CD", true);
        }
        if (x_.maxOpen > 0 && x_.open >= x_.maxOpen) {
            log("REFUSED");
            throw FtpReplyError(x_.refusalCode, x_.refusalText);
        }
        log("CONNECT");
        open_ = true;
        ++x_.open;
    }
    bool connected() override { return open_; }
    void disconnect() override {
        if (!open_) return;
        log("DISCONNECT");
        open_ = false;
        --x_.open;
    }
    // The server answers CWD as things stand when the command arrives, and
    // makes the folder of an MKD when the reply leaves.
    void changeDir(const std::string& path) override {
        const bool missing = x_.folders && !x_.made.count(path);
        step("CWD " + path);
        if (missing) throw FtpReplyError(550, "550 No such file or directory.");
    }
    void makeDir(const std::string& path) override {
        step("MKD " + path);
        if (x_.folders && !x_.made.insert(path).second) {
            ++x_.refusedMkd;
            throw FtpReplyError(550, "550 File exists.");
        }
    }
    void put(const std::string&, const std::string& remoteName) override {
        step("STOR " + remoteName);
        int storing = 0;
        for (const auto& [session, is] : x_.storing) storing += is ? 1 : 0;
        x_.mostStoring = std::max(x_.mostStoring, storing);
        if (work_) work_(1);
    }
    // The server closed this connection.
    void drop() {
        log("LOST");
        open_ = false;
        --x_.open;
    }

private:
    void wait() {
        ++x_.waits;
        if (x_.onWait) x_.onWait();
        if (wait_) wait_();
    }
    void step(const std::string& line) {
        if (!open_) throw Error("Not connected to the FTP server.");
        wait();
        if (!open_)
            throw SocketError(SocketError::kConnectionReset,
                              "Connection closed by the FTP server.");
        log(line);
        if (x_.afterStep) x_.afterStep(session_, line);
    }
    void log(const std::string& what) {
        x_.log.push_back(std::to_string(session_) + " " + what);
        x_.storing[session_] = what.rfind("STOR ", 0) == 0;
    }

    Exchange& x_;
    int session_;
    bool open_ = false;
    WorkHandler work_;
    WaitHandler wait_;
};

class Observer : public RunObserver {
public:
    explicit Observer(Exchange& x) : x_(x) {}
    void runEnded(std::int32_t sent, std::int32_t failed) override {
        x_.log.push_back("END");
        ended.emplace_back(sent, failed);
    }
    void runNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::pair<std::int32_t, std::int32_t>> ended;
    std::vector<std::string> notices;

private:
    Exchange& x_;
};

class Sessions : public testing::Test {
protected:
    Sessions() {
        queue.table().open();
        host.run = &run;
        run.addObserver(&observer);
    }
    // Each session's link, over a client of its own that the test keeps.
    std::unique_ptr<FtpLink> newLink() {
        owned.push_back(std::make_unique<WaitingFtp>(x, static_cast<int>(clients.size())));
        clients.push_back(owned.back().get());
        const int session = static_cast<int>(clients.size()) - 1;
        return inlineLink(loop, *owned.back(), session == x.slowLogin ? 8 : 2);
    }
    void queueFiles(int count) {
        std::vector<std::string> files;
        for (int i = 1; i <= count; ++i) files.push_back("/" + std::to_string(i) + ".jpg");
        queue.dropFiles(files);
    }
    void runWith(std::int32_t simultaneos) {
        settings.Conexao.Simultaneos = simultaneos;
        run.transferCommand();
        ASSERT_TRUE(runToEnd(loop, run));
        // The connections are closed, and the links go, at the turns after.
        loop.runUntilIdle();
    }
    std::vector<std::int16_t> states() const {
        std::vector<std::int16_t> out;
        for (int i = 0; i < queue.table().rowCount(); ++i)
            out.push_back(queue.table().row(i).Estado.value_or(0));
        return out;
    }
    // Each session's own lines, without its number.
    std::map<int, std::vector<std::string>> bySession() const {
        std::map<int, std::vector<std::string>> out;
        for (const std::string& line : x.log) {
            if (line == "END" || line.rfind("site ", 0) == 0) continue;
            out[std::stoi(line.substr(0, line.find(' ')))].push_back(
                line.substr(line.find(' ') + 1));
        }
        return out;
    }
    std::vector<std::string> registered() const {
        std::vector<std::string> out;
        for (const std::string& line : x.log)
            if (line.rfind("site ", 0) == 0) out.push_back(line.substr(5));
        return out;
    }
    std::vector<std::int32_t> pendingIds() const {
        std::vector<std::int32_t> out;
        for (const auto& e : queue.pending()) out.push_back(e.id);
        return out;
    }
    // The photo name each entry got: "<n>-<random>.jpg", random 5, 6, ... in
    // the order the entries were taken.
    static std::string photoOf(int file, int number) {
        return std::to_string(file) + "-" + std::to_string(number) + ".jpg";
    }

    Exchange x;
    ManualLoop loop;
    FakeUi ui;
    RunHost host;
    PhotoQueue queue{ui, host};
    RecordingRunView view;
    // Logs each registered name when its request ends, three turns after it began.
    TurnSite site{loop, 3, [this](const std::string& name) { x.log.push_back("site " + name); }};
    NoImages images;
    InProcessPreparer inProcess{images};
    LoopPreparer preparer{loop, inProcess};
    TempDir work;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    Settings settings = runSettings();
    TSitePaths sitePaths = runSitePaths();
    Observer observer{x};
    std::vector<std::unique_ptr<WaitingFtp>> owned;
    std::vector<WaitingFtp*> clients;  // of every run, in the order made
    UploadRun run{RunServices{ui, view, loop, [this] { return newLink(); }, site, preparer, paths,
                              random, clock},
                  settings, sitePaths, queue};
};

TEST_F(Sessions, EachSessionSendsWholeEntriesWithTheCommandsOfOneSession) {
    queueFiles(8);
    int mostSendingAtOnce = 0;
    x.onWait = [&] {
        const auto now = states();
        mostSendingAtOnce =
            std::max<int>(mostSendingAtOnce,
                          static_cast<int>(std::count(now.begin(), now.end(), stTransferring)));
    };
    runWith(4);

    EXPECT_EQ(states(), std::vector<std::int16_t>(8, stDone));
    EXPECT_TRUE(queue.pending().empty());
    EXPECT_EQ(clients.size(), 4u);
    // Every session logged in once and sends, per entry, exactly what one
    // session sends: the photo folder, the photo, the thumbnail folder, the
    // thumbnail.
    std::set<std::string> photos;
    for (const auto& [session, lines] : bySession()) {
        SCOPED_TRACE("session " + std::to_string(session));
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines.front(), "CONNECT");
        std::size_t at = 1;
        while (at + 4 <= lines.size() && lines[at] != "DISCONNECT") {
            const std::string photo = lines[at + 1].substr(5);
            EXPECT_EQ(lines[at], "CWD /www/7/");
            EXPECT_EQ(lines[at + 1], "STOR " + photo);
            EXPECT_EQ(lines[at + 2], "CWD /www/7\\thumbs");
            EXPECT_EQ(lines[at + 3], "STOR th-" + photo);
            EXPECT_TRUE(photos.insert(photo).second) << photo << " sent twice";
            at += 4;
        }
        ASSERT_EQ(at + 1, lines.size());
        EXPECT_EQ(lines.back(), "DISCONNECT");
    }
    std::set<std::string> expected;
    for (int i = 1; i <= 8; ++i) expected.insert(photoOf(i, 4 + i));
    EXPECT_EQ(photos, expected);
    // Each photo registered once, after its thumbnail; the registrations of
    // several sessions went on side by side.
    const std::vector<std::string> names = registered();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), 8u);
    EXPECT_GE(site.mostAtOnce, 2);
    for (const std::string& name : names) {
        const auto thumb = std::find_if(x.log.begin(), x.log.end(), [&](const std::string& l) {
            return l.find("STOR th-" + name) != std::string::npos;
        });
        const auto reg = std::find(x.log.begin(), x.log.end(), "site " + name);
        EXPECT_LT(thumb, reg) << name;
    }
    // The sessions took turns: several rows were being sent at once.
    EXPECT_EQ(mostSendingAtOnce, 4);
    EXPECT_EQ(observer.ended, (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 0}}));
    EXPECT_TRUE(observer.notices.empty());
    EXPECT_EQ(x.log.back(), "END");
    EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
    EXPECT_EQ(view.positions.back(), 800);
    EXPECT_EQ(view.labels.back(), "8/8");
    EXPECT_EQ(run.FDone(), 8);
    EXPECT_FALSE(run.FRunning());
    EXPECT_EQ(x.open, 0);
}

TEST_F(Sessions, AServerAtItsLimitOfLoginsLeavesTheRunWithTheSessionsItHas) {
    struct Case {
        const char* what;
        int maxOpen;
        int code;
        std::string text;
        std::string notice;
        int slowLogin = -1;
    };
    const std::string limited = "O servidor n\xE3o aceita mais conex\xF5"
                                "es; o envio continua com ";
    const Case cases[] = {
        {"421 at the second login", 1, 421, "421 Too many connections from the same IP address.",
         limited + "1 conex\xE3o."},
        {"530 naming a limit at the third", 2, 530,
         "530 Sorry, the maximum number of clients (2) for this user are already connected.",
         limited + "2 conex\xF5"
                   "es simult\xE2neas."},
        // Said once the last login under way has ended: the number is the
        // sessions the run goes on with.
        {"a refusal while another login is still under way", 2, 421,
         "421 Too many connections from the same IP address.",
         limited + "2 conex\xF5"
                   "es simult\xE2neas.",
         3},
        {"another failure", 3, 530, "530 Login incorrect.",
         "Uma conex\xE3o a mais n\xE3o p\xF4"
         "de ser aberta; o envio continua com 3 conex\xF5"
         "es simult\xE2neas."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x = Exchange{};
        x.maxOpen = c.maxOpen;
        x.slowLogin = c.slowLogin;
        x.refusalCode = c.code;
        x.refusalText = c.text;
        clients.clear();
        owned.clear();
        observer.ended.clear();
        observer.notices.clear();
        queue.Clear();
        queueFiles(6);
        runWith(4);

        EXPECT_EQ(states(), std::vector<std::int16_t>(6, stDone));
        EXPECT_EQ(registered().size(), 6u);
        EXPECT_EQ(observer.notices, (std::vector<std::string>{c.notice}));
        EXPECT_EQ(observer.ended, (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 0}}));
        EXPECT_EQ(x.open, 0);
    }
}

TEST_F(Sessions, FailedEntriesAreQueuedAgainInTableOrderOnceEverySessionHasFinished) {
    queueFiles(6);
    // The store of entries 5 and 2 is refused; 5 is sent earlier than 2's
    // turn could end, by another session.
    x.afterStep = [](int, const std::string& line) {
        if (line.rfind("STOR 5-", 0) == 0 || line.rfind("STOR 2-", 0) == 0)
            throw FtpReplyError(550, "550 Permission denied.");
    };
    runWith(3);

    EXPECT_EQ(states(),
              (std::vector<std::int16_t>{stDone, stError, stDone, stDone, stError, stDone}));
    const std::string msg = queue.table().row(1).Msg;
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(queue.table().row(4).Msg, msg);
    EXPECT_EQ(pendingIds(), (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(observer.ended, (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 2}}));
    EXPECT_EQ(registered().size(), 4u);
    // Nothing was sent after the closing steps began.
    const auto end = std::find(x.log.begin(), x.log.end(), "END");
    ASSERT_NE(end, x.log.end());
    for (auto it = end + 1; it != x.log.end(); ++it) ADD_FAILURE() << "after the end: " << *it;
    EXPECT_EQ(view.positions.back(), 600);
    EXPECT_EQ(view.columnWidth, std::max(123, static_cast<int>(msg.size()) * 5 + 8));
}

TEST_F(Sessions, AConnectionLostInOneSessionFailsOnlyItsEntryAndThatSessionReconnects) {
    queueFiles(6);
    bool dropped = false;
    x.afterStep = [&](int session, const std::string& line) {
        if (session == 2 && line.rfind("STOR ", 0) == 0 && line.rfind("STOR th-", 0) != 0 &&
            !dropped) {
            dropped = true;
            clients[2]->drop();
        }
    };
    runWith(3);

    ASSERT_TRUE(dropped);
    int failed = 0;
    for (int i = 0; i < queue.table().rowCount(); ++i) {
        const QueueRow& row = queue.table().row(i);
        if (row.Estado.value_or(0) == stError) {
            ++failed;
            EXPECT_EQ(row.Msg, "Sem conex\xE3o.");
        } else {
            EXPECT_EQ(row.Estado.value_or(0), stDone) << i;
        }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(registered().size(), 5u);
    const auto lines = bySession();
    EXPECT_EQ(std::count(lines.at(2).begin(), lines.at(2).end(), "CONNECT"), 2)
        << "the lost session's new connection";
    EXPECT_EQ(std::count(lines.at(0).begin(), lines.at(0).end(), "CONNECT"), 1);
    EXPECT_EQ(std::count(lines.at(1).begin(), lines.at(1).end(), "CONNECT"), 1);
    EXPECT_EQ(observer.ended, (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 1}}));
}

TEST_F(Sessions, TheWindowsCommandsWhileStepsOfSeveralSessionsAreInProgress) {
    struct Case {
        const char* what;
        std::function<void(PhotoQueue&, UploadRun&)> action;  // at the 12th operation of any client
        bool cancelled;
    };
    const Case cases[] = {
        {"clear", [](PhotoQueue& q, UploadRun&) { q.Clear(); }, false},
        {"close question answered Yes", [](PhotoQueue&, UploadRun& r) { r.requestCancel(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x = Exchange{};
        clients.clear();
        owned.clear();
        observer.ended.clear();
        ui.shown.clear();
        queue.Clear();
        queueFiles(8);
        x.onWait = [this, &c] {
            if (x.waits == 12) c.action(queue, run);
        };
        runWith(4);

        EXPECT_FALSE(run.FRunning());
        EXPECT_FALSE(run.inProgress());
        EXPECT_EQ(x.open, 0) << "every session's connection closed";
        for (const auto& box : ui.shown) EXPECT_NE(box.icon, MsgIcon::Error) << box.text;
        if (c.cancelled) {
            EXPECT_TRUE(observer.ended.empty());
            EXPECT_EQ(queue.table().rowCount(), 8);
        } else {
            EXPECT_EQ(queue.table().rowCount(), 0);
            EXPECT_TRUE(queue.pending().empty());
            ASSERT_EQ(observer.ended.size(), 1u);
            // What was in flight went on to the server; nothing was taken after.
            EXPECT_LE(registered().size(), 4u);
        }
    }
}

TEST_F(Sessions, StoresOfSeveralSessionsGoAtOnceInEitherMode) {
    struct Case {
        const char* what;
        DataConnectionMode mode;
        int mostStoring;
    };
    const Case cases[] = {
        {"active", DataConnectionMode::Active, 4},
        {"passive", DataConnectionMode::Passive, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x = Exchange{};
        clients.clear();
        owned.clear();
        queue.Clear();
        queueFiles(8);
        settings.Conexao.Modo = c.mode;
        runWith(4);
        EXPECT_EQ(states(), std::vector<std::int16_t>(8, stDone));
        EXPECT_EQ(x.mostStoring, c.mostStoring);
    }
}

TEST_F(Sessions, AFolderAnotherSessionMadeMeanwhileIsEnteredAfterItsMkdIsRefused) {
    // Every session finds the new gallery's folders missing; one makes each,
    // the others' MKD is refused because it exists by then.
    x.folders = true;
    queueFiles(4);
    runWith(4);

    EXPECT_EQ(states(), std::vector<std::int16_t>(4, stDone));
    EXPECT_EQ(registered().size(), 4u);
    EXPECT_GT(x.refusedMkd, 0) << "sessions raced for the folders";
    EXPECT_EQ(x.made, (std::set<std::string>{"/www/7/", "/www/7\\thumbs"}));
}

// A security the program does not know (a hand-edited settings file, or one
// of a later version) is refused before anything is sent: never plain FTP.
TEST_F(Sessions, AnUnknownSecurityRefusesToConnect) {
    for (const std::int32_t value : {2, -1, 7}) {
        SCOPED_TRACE(value);
        x = Exchange{};
        queue.Clear();
        queueFiles(2);
        ui.shown.clear();
        settings.Conexao.Seguranca = static_cast<ConnectionSecurity>(value);
        ui.answers = {MsgResult::Yes};
        run.transferCommand();
        loop.runUntilIdle();
        EXPECT_FALSE(run.inProgress());
        EXPECT_TRUE(x.log.empty()) << x.log.front();
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[1].icon, MsgIcon::Error);
        EXPECT_NE(ui.shown[1].text.find("Seguranca=" + std::to_string(value)), std::string::npos)
            << ui.shown[1].text;
        EXPECT_EQ(states(), std::vector<std::int16_t>(2, stWaiting));
    }
    settings.Conexao.Seguranca = ConnectionSecurity::None;
}

// Another certificate shown to a further session is the alarm it is with one
// session: the run stops there, with the certificate's text, and nothing more
// goes out; the entries cut short wait for the next run.
TEST_F(Sessions, ACertificateRefusedOnAFurtherSessionStopsTheWholeRun) {
    x.badCertificate = 2;
    queueFiles(8);
    runWith(4);

    std::size_t refusedAt = 0;
    for (std::size_t i = 0; i < x.log.size(); ++i)
        if (x.log[i] == "2 CERTIFICATE REFUSED") refusedAt = i;
    ASSERT_GT(refusedAt, 0u);
    // What the other sessions had in flight still arrives (one operation
    // each at most); nothing is started after the run hears of the refusal.
    std::map<std::string, int> after;
    for (std::size_t i = refusedAt + 1; i < x.log.size(); ++i) {
        const std::string& line = x.log[i];
        if (line == "END" || line.find("DISCONNECT") != std::string::npos) continue;
        ++after[line.rfind("site ", 0) == 0 ? "site" : line.substr(0, line.find(' '))];
    }
    for (const auto& [who, lines] : after) EXPECT_LE(lines, 1) << who;
    ASSERT_EQ(ui.shown.size(), 2u);  // the question, then the error
    EXPECT_EQ(ui.shown[1].icon, MsgIcon::Error);
    EXPECT_NE(ui.shown[1].text.find("O certificado do servidor FTP mudou"), std::string::npos);
    EXPECT_TRUE(observer.notices.empty());
    const std::vector<std::int16_t> now = states();
    for (std::int16_t state : now) EXPECT_NE(state, stTransferring);
    const auto waiting = std::count(now.begin(), now.end(), stWaiting);
    EXPECT_EQ(static_cast<std::size_t>(waiting), now.size()) << "nothing taken after the refusal";
    EXPECT_EQ(queue.pending().size(), now.size());
    EXPECT_EQ(x.open, 0);
}

}  // namespace
}  // namespace pelicarta::test
