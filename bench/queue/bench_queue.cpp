// Times the queue's bulk work with no view attached beyond a no-op observer:
// a drop of 10,000 paths, looking every row up by Id (as the run does once per
// entry), and removing 5,000 marked rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "queue/photo_queue.h"

namespace {

using namespace pelicarta;

// Any message box the queue raises is answered Yes at once, and processEvents does nothing, so no
// event loop runs inside the timed steps.
class SilentUi : public Ui {
public:
    MsgResult messageBox(const MessageBoxRequest&) override { return MsgResult::Yes; }
    void setBusyCursor(bool) override {}
    void processEvents() override {}
};

class Host : public QueueHost {
public:
    std::optional<std::int32_t> selectedGallery() override { return 1; }
    bool running() override { return false; }
    // Compares byte by byte after lowering only ASCII A to Z and returns the difference of the
    // first unequal lowered bytes, else the length difference: "IMG_1.JPG" against "img_1.jpg"
    // gives 0, "abc" against "ab" gives 1. Bytes above 127 are compared as unsigned values,
    // unchanged.
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int ca = lower(a[i]);
            const int cb = lower(b[i]);
            if (ca != cb) return ca - cb;
        }
        return static_cast<int>(a.size()) - static_cast<int>(b.size());
    }

private:
    static int lower(char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    }
};

// Every notification counts once, so the printed total shows how many observer calls the drop, the
// lookups and the removal caused together.
class NoOpObserver : public QueueTableObserver {
public:
    long calls = 0;
    void dataChanged() override { ++calls; }
    void rowInserted(int) override { ++calls; }
    void rowRemoved(int) override { ++calls; }
    void rowChanged(int) override { ++calls; }
    void currentChanged(int) override { ++calls; }
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main() {
    constexpr int kFiles = 10000;
    SilentUi ui;
    Host host;
    PhotoQueue queue(ui, host);
    NoOpObserver observer;
    queue.table().addObserver(&observer);
    queue.table().open();

    std::vector<std::string> paths;
    paths.reserve(kFiles);
    // Each name is unique by i, spread over 37 folders, with every third extension in upper case
    // so case-insensitive comparisons matter: i = 40 gives "Viagem 003/IMG_00040.jpg".
    for (int i = 0; i < kFiles; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "/home/user/Fotos/Viagem %03d/IMG_%05d.%s", i % 37, i,
                      i % 3 == 0 ? "JPG" : "jpg");
        paths.emplace_back(name);
    }
    // The fixed seed gives every run the same unsorted order.
    std::shuffle(paths.begin(), paths.end(), std::mt19937(42));

    auto start = std::chrono::steady_clock::now();
    queue.dropFiles(paths);
    const double dropMs = msSince(start);

    start = std::chrono::steady_clock::now();
    long found = 0;
    // Each pending entry is looked up once; found counts the hits.
    for (const PendingEntry& entry : queue.pending())
        found += queue.table().findById(entry.id) >= 0;
    const double findMs = msSince(start);

    // Marks rows 0, 2, 4 and so on, 5,000 of the 10,000, before the timer starts, so only the
    // removal is timed.
    for (int i = 0; i < queue.table().rowCount(); i += 2) queue.table().setMarked(i, true);
    start = std::chrono::steady_clock::now();
    queue.Remove();
    const double removeMs = msSince(start);

    std::printf("drop of %d paths: %.1f ms (%d rows)\n", kFiles, dropMs, kFiles);
    std::printf("findById for %ld entries: %.2f ms\n", found, findMs);
    std::printf("removal of %d marked rows: %.1f ms (%d rows left)\n", kFiles / 2, removeMs,
                queue.table().rowCount());
    std::printf("notifications: %ld\n", observer.calls);
    // Succeeds only when exactly half the rows remain.
    return queue.table().rowCount() == kFiles / 2 ? 0 : 1;
}
