/*
 * Test double for QueueTableObserver that turns each notification into a short string in `events`,
 * so a test can compare the exact order of notifications. Row notifications carry the index and
 * also the row count read at that moment. Only dataChanged also stores a Snapshot of the table and
 * then runs the optional onData hook.
 */
#pragma once
// Records the queue table's notifications as short words, and what the
// enabling rules and the preview would see at each dataChanged.
#include <functional>
#include <string>
#include <vector>

#include "queue/queue_table.h"

namespace pelicarta::test {

class RecordingObserver : public QueueTableObserver {
public:
    struct Snapshot {
        int rows = 0;
        int current = -1;
        std::string currentArquivo;  // what the preview would load
        bool busy = false;
    };

    // Registers itself on construction and unregisters in the destructor, and it keeps a
    // reference, so the table must outlive the observer.
    explicit RecordingObserver(QueueTable& table) : table_(table) { table_.addObserver(this); }
    ~RecordingObserver() override { table_.removeObserver(this); }

    std::vector<std::string> events;
    std::vector<Snapshot> dataSnapshots;
    // Runs at every dataChanged, after the snapshot is taken.
    std::function<void()> onData;

    // Counts whole-string matches only, so count("inserted") misses "inserted 0 of 1"; pass the
    // full event text.
    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event ? 1 : 0;
        return n;
    }
    // Clears the recorded events and snapshots but leaves onData set.
    void reset() {
        events.clear();
        dataSnapshots.clear();
    }

    void dataChanged() override {
        events.push_back("data");
        Snapshot s{table_.rowCount(), table_.current(), {}, table_.busy()};
        // When current is -1, currentArquivo stays empty instead of asking the table for row -1.
        if (s.current >= 0) s.currentArquivo = table_.row(s.current).Arquivo;
        dataSnapshots.push_back(s);
        if (onData) onData();
    }
    void tableAboutToReset() override { events.push_back("aboutToReset"); }
    void tableReset() override { events.push_back("reset"); }
    void rowAboutToBeInserted(int i) override {
        // The row count is read inside the notification itself, so a test can tell whether the
        // table had already grown, as in "aboutToInsert 2 of 2" against "inserted 2 of 3".
        events.push_back("aboutToInsert " + std::to_string(i) + sizeNow());
    }
    void rowInserted(int i) override {
        events.push_back("inserted " + std::to_string(i) + sizeNow());
    }
    void rowAboutToBeRemoved(int i) override {
        events.push_back("aboutToRemove " + std::to_string(i) + sizeNow());
    }
    void rowRemoved(int i) override {
        events.push_back("removed " + std::to_string(i) + sizeNow());
    }
    void rowChanged(int i) override { events.push_back("changed " + std::to_string(i)); }
    void currentChanged(int i) override { events.push_back("current " + std::to_string(i)); }

private:
    std::string sizeNow() const { return " of " + std::to_string(table_.rowCount()); }
    QueueTable& table_;
};

}  // namespace pelicarta::test
