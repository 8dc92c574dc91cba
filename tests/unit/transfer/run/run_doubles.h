#pragma once
// Doubles of what the upload run reaches besides the network and the images:
// the window (recorded), the OS folders, the random numbers and the clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "queue/photo_queue.h"
#include "tests/support/doubles.h"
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
    void setTransferEnabled(bool enabled) override { transferEnabled = enabled; }
    void setIncludeEnabled(bool enabled) override { includeEnabled = enabled; }
    bool gallerySelected() override { return true; }

    int maximum = -1;
    bool visible = false;
    bool everShown = false;
    std::vector<int> positions;
    std::vector<std::string> labels;
    int columnWidth = -1;
    int percentChanges = 0;
    bool transferEnabled = true;
    bool includeEnabled = true;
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

}  // namespace pelicarta::test
