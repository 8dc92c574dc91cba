#pragma once
// One upload run's world: an FTP server (pyftpdlib) with the gallery root
// /fotos, a web site that logs every registration, the real photo workers,
// the real FTP and HTTP clients with short time-outs, all driven by the Qt
// event loop of the test's thread as the window drives them (each FTP session
// on a thread of its own), and recording doubles for the window and the OS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/curl/curl_http_client.h"
#include "platform/ftp/ftp_settings.h"
#include "platform/ftp_link.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/qt_event_loop.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"
#include "tests/support/loop_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "transfer/run_record.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {

// The longest a whole run of these tests may take.
constexpr int kRunBoundMs = 120000;

// Turns the Qt event loop of the calling thread until `done` holds (true) or
// `boundMs` have passed (false).
bool turnQtLoopUntil(const std::function<bool()>& done, int boundMs = kRunBoundMs);

// The real FTP clients of the runs' connections, each counted from its making
// to its end: how many were made, how many are still alive, and how many hold
// a connection open (from a login until the client finds it closed). The
// clients live on the runners' threads.
class FtpClientTally {
public:
    // A QtFtpClient with `settings`, counted.
    std::unique_ptr<FtpClient> make(const FtpSettings& settings) const;
    int made() const { return counts_->made; }
    int alive() const { return counts_->alive; }
    int open() const { return counts_->open; }

private:
    struct Counts {
        std::atomic<int> made{0};
        std::atomic<int> alive{0};
        std::atomic<int> open{0};
    };
    class Counted;
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// One FTP connection as the program makes it: the real client, counted by
// `tally`, on a thread of its own, driven from `loop`.
std::unique_ptr<FtpLink> countedQtLink(EventLoop& loop, const FtpClientTally& tally,
                                       const FtpSettings& settings);

// The run's own loop: the Qt loop, with the timers the run asks for recorded
// (the pause after a failed connection is one).
class TimerRecordingLoop : public EventLoop {
public:
    explicit TimerRecordingLoop(EventLoop& inner) : inner_(inner) {}
    void post(Task task) override { inner_.post(std::move(task)); }
    Id startTimer(int ms, Task task) override {
        timers.push_back(ms);
        return inner_.startTimer(ms, std::move(task));
    }
    void stopTimer(Id id) override { inner_.stopTimer(id); }
    Id watch(int fd, int events, std::function<void(int events)> ready) override {
        return inner_.watch(fd, events, std::move(ready));
    }
    void unwatch(Id id) override { inner_.unwatch(id); }

    std::vector<int> timers;  // the milliseconds of each timer started

private:
    EventLoop& inner_;
};

// What the run told its subscribers, and what a test does at those moments.
class RunEvents : public RunObserver {
public:
    void runConfirmed() override { ++confirmed; }
    void runStarted(std::int32_t total) override { started.push_back(total); }
    void entryStarted(std::int32_t id, const std::string& /*path*/) override {
        entriesStarted.push_back(id);
        if (onEntryStarted) onEntryStarted(id);
    }
    void entryFinished(const EntryOutcome& outcome) override {
        finished.push_back(outcome);
        if (onEntryFinished) onEntryFinished(outcome);
    }
    void runEnded(std::int32_t sent, std::int32_t failed) override {
        ended.emplace_back(sent, failed);
    }
    void runReturned() override { ++returned; }
    void runNotice(const std::string& text) override { notices.push_back(text); }

    int confirmed = 0;
    std::vector<std::int32_t> started;  // each runStarted's total
    std::vector<std::int32_t> entriesStarted;
    std::vector<EntryOutcome> finished;
    std::vector<std::pair<std::int32_t, std::int32_t>> ended;  // each runEnded's (sent, failed)
    int returned = 0;
    std::vector<std::string> notices;
    std::function<void(std::int32_t id)> onEntryStarted;
    std::function<void(const EntryOutcome&)> onEntryFinished;
};

class RunFixture : public testing::Test {
protected:
    static constexpr const char* kUser = "fotografo";
    static constexpr const char* kPassword = "s3nha";

    void SetUp() override;
    void TearDown() override;

    // The site's replies (tests/servers/http_server.py config); call before run().
    void startSite(const std::string& insereReply = R"({"status": 200, "body": "OK"})");
    // A JPEG of w x h in the photo folder; returns its path.
    std::string photo(const std::string& name, int w = 640, int h = 480);
    void queueFiles(const std::vector<std::string>& paths, std::int32_t gallery = 12);
    // Builds the run over the current settings, runs the "Transferir" command
    // and turns the loop until the run has returned and its connections are
    // gone.
    void run();
    // One FTP connection of the run: the real client on a thread of its own.
    std::unique_ptr<FtpLink> newLink();

    std::string ftpFile(const std::string& relative) const { return ftpHome.file(relative); }
    bool onServer(const std::string& relative) const;
    // Raw request targets the site received ("/insere?galeria=12&foto=...").
    std::vector<std::string> siteTargets() const;
    std::vector<std::int16_t> states() const;
    std::vector<std::string> messages() const;

    TempDir ftpHome;
    TempDir photos;
    TempDir work;
    TempDir recordDir;  // the run's record, apart from the work folder the tests inspect
    FtpTestServer ftpServer;
    std::unique_ptr<ScriptedHttpServer> site;

    // First, so that it outlives everything it drives.
    QtEventLoop loop;
    TimerRecordingLoop runLoop{loop};
    FakeUi ui;
    FakeQueueHost host;
    RecordingRunView view;
    std::unique_ptr<FixedPaths> paths;
    CountingRandom random;
    RecordingClock clock;
    // The clients of the FTP connections; tests may change the settings
    // before run().
    FtpSettings ftpSettings{5000};
    FtpClientTally ftpClients;
    // Photos are prepared by the real workers; tests may change the settings
    // before run().
    WorkerPoolSettings prepSettings{prepWorkerPath()};
    std::unique_ptr<WorkerPool> preparer;
    // The pool's results on the loop.
    std::unique_ptr<LoopPreparer> loopPreparer;
    std::unique_ptr<CurlHttpClient> http;
    Settings settings;
    TSitePaths sitePaths;
    std::unique_ptr<PhotoQueue> queue;
    std::unique_ptr<UploadRun> uploadRun;
    // The run's record, with its log in the record folder.
    std::unique_ptr<RunRecord> record;
    RunEvents events;
    std::vector<std::pair<std::int32_t, std::int32_t>>& summaries = events.ended;
    // More subscribers of each run's events, after the record and `events`.
    std::vector<RunObserver*> observers;
};

}  // namespace pelicarta::test
