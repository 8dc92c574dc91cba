#pragma once
// The photo queue: the table memArquivos, the pending list FPending and
// FLastId, with the ways files come in and go out (AddFile, a drop, the
// open-file dialog's choice, remove, clear).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "queue/queue_table.h"

namespace pelicarta {

struct PendingEntry {
    std::string path;  // exactly as passed to AddFile
    std::int32_t id = 0;
};

// What the queue needs from the main window.
class QueueHost {
public:
    virtual ~QueueHost() = default;
    // Code of the gallery selected in the gallery box now, if any.
    virtual std::optional<std::int32_t> selectedGallery() = 0;
    // FRunning.
    virtual bool running() = 0;
    // The platform's locale-aware comparison that ignores letter case:
    // negative, zero or positive.
    virtual int compareIgnoringCase(const std::string& a, const std::string& b) = 0;
};

class PhotoQueue {
public:
    PhotoQueue(Ui& ui, QueueHost& host);

    QueueTable& table() { return table_; }
    const QueueTable& table() const { return table_; }
    std::deque<PendingEntry>& pending() { return pending_; }
    const std::deque<PendingEntry>& pending() const { return pending_; }
    std::int32_t lastId() const { return lastId_; }

    void AddFile(const std::string& path, std::int32_t gallery);
    // The main window's drop handler.
    void DropFiles(std::vector<std::string> paths);
    // The open-file dialog's choice (after the user confirmed it).
    void AddChosenFiles(std::vector<std::string> paths);
    // actArqRemoverExecute.
    void Remove();
    // actArqClearListExecute.
    void Clear();

private:
    Ui& ui_;
    QueueHost& host_;
    QueueTable table_;
    std::deque<PendingEntry> pending_;
    std::int32_t lastId_ = 0;
};

}  // namespace pelicarta
