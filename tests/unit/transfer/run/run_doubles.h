#pragma once
// Doubles of what the upload run reaches besides the network and the images:
// the window (recorded), the OS folders, the random numbers and the clock.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "queue/photo_queue.h"
#include "tests/support/doubles.h"
#include "tests/support/manual_loop.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {

// The server and the site the run's unit tests send to.
inline Settings runSettings() {
    Settings settings;
    settings.Config = {"fotos", "segredo", "ftp.example", "/www", "http://site/"};
    return settings;
}
inline TSitePaths runSitePaths() { return {"galerias.php", "insere.php?g=", "&f=", "thumbs"}; }

class RecordingRunView : public RunView {
public:
    void showProgress(int max) override {
        maximum = max;
        positions.push_back(0);
        visible = true;
        everShown = true;
    }
    void setProgressPosition(int position) override { positions.push_back(position); }
    void setProgressLabel(const std::string& text) override { labels.push_back(text); }
    void hideProgress() override { visible = false; }
    // Every character is 5 pixels wide.
    int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 5; }
    void setStateColumnWidth(int width) override { columnWidth = width; }
    void percentChanged() override {
        ++percentChanges;
        if (onPercent) onPercent();
    }
    bool gallerySelected() override { return true; }

    int maximum = -1;
    bool visible = false;
    bool everShown = false;
    std::vector<int> positions;
    std::vector<std::string> labels;
    int columnWidth = -1;
    int percentChanges = 0;
    // Called at every progress notification, to look at the rows meanwhile.
    std::function<void()> onPercent;
};

// Stores nothing anywhere: records the remote names, reports the progress of
// each file once and, before that, hands the local file to `onPut`.
class RecordingFtp : public FtpClient {
public:
    void setWorkHandler(WorkHandler handler) override { work_ = std::move(handler); }
    void connect(const std::string&, const std::string&, const std::string&) override {
        open = true;
    }
    bool connected() override { return open; }
    void disconnect() override { open = false; }
    void changeDir(const std::string&) override {}
    void makeDir(const std::string&) override {}
    void put(const std::string& localPath, const std::string& remoteName) override {
        if (onPut) onPut(localPath);
        stored.push_back(remoteName);
        if (work_) work_(1);
    }
    bool open = false;
    std::vector<std::string> stored;
    std::function<void(const std::string&)> onPut;

private:
    WorkHandler work_;
};

// Draws 5, 6, 7, ... so that names are known in advance.
class CountingRandom : public RandomSource {
public:
    void seedFromClock() override { ++seeds; }
    int next(int) override { return nextValue++; }
    int nextValue = 5;
    int seeds = 0;
};

// The run's day: 15 December 2026.
class RecordingClock : public FixedClock {
public:
    RecordingClock() : FixedClock({2026, 12, 15}) {}
};

// The main window's side of the queue: FRunning comes from the run.
class RunHost : public QueueHost {
public:
    std::optional<std::int32_t> selectedGallery() override { return 7; }
    bool running() override { return run && run->FRunning(); }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        return a.compare(b);
    }
    const UploadRun* run = nullptr;
};

// Turns the loop until the run has returned; false when it has not after
// `maxTurns` (a run that never ends).
inline bool runToEnd(ManualLoop& loop, const UploadRun& run, int maxTurns = 100000) {
    return loop.runUntil([&run] { return !run.inProgress(); }, maxTurns);
}

// The turns of the loop at which each run event came.
class TurnLog : public RunObserver {
public:
    explicit TurnLog(const ManualLoop& loop) : loop_(loop) {}
    void runConfirmed() override { confirmed = loop_.turns; }
    void entryStarted(std::int32_t id, const std::string&) override { started[id] = loop_.turns; }
    void entryFinished(const EntryOutcome& outcome) override {
        finished[outcome.id] = loop_.turns;
        outcomes.push_back(outcome);
    }
    void runEnded(std::int32_t sent, std::int32_t failed) override {
        ended.push_back({sent, failed});
    }
    void runReturned() override { ++returns; }
    void runNotice(const std::string& text) override { notices.push_back(text); }

    int confirmed = -1;
    std::map<std::int32_t, int> started;
    std::map<std::int32_t, int> finished;
    std::vector<EntryOutcome> outcomes;
    std::vector<std::pair<std::int32_t, std::int32_t>> ended;
    int returns = 0;
    std::vector<std::string> notices;

private:
    const ManualLoop& loop_;
};

}  // namespace pelicarta::test
