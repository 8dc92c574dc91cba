#pragma once
// The photo queue: the table memArquivos, the pending list FPending and
// FLastId, with the ways files come in and go out (AddFile, a drop, the
// open-file dialog's choice, remove, clear).
//
// Outside an upload run every row in stWaiting or in error has exactly one
// pending entry with its Id and rows in stDone have none; the pending list may
// also hold entries of removed rows (removal leaves FPending alone; the run
// skips an entry whose Id is no longer in the table). Ids are 1, 2, 3, ... in
// order of adding and are never handed out twice, not even after a clear.
//
// Clearing is allowed during an upload run and means "stop after the file in
// flight": table and FPending are emptied as usual. The run therefore holds
// its entry by value, looks its row up by Id before every write (a row that is
// gone is never written), and takes its entry off FPending with popFrontIf, so
// after a clear it finds FPending empty and closes normally.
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
    // negative, zero or positive. Must be a consistent ordering.
    virtual int compareIgnoringCase(const std::string& a, const std::string& b) = 0;
};

class PhotoQueue {
public:
    // Texts of the queue's boxes (Windows-1252).
    static constexpr const char* kNoGalleryText =
        "\xC9 preciso selecionar um \xC1lbum antes de adicionar arquivos.";
    static constexpr const char* kRemoveQuestion = "Remover arquivo(s) selecionados da Lista?";
    static constexpr const char* kRemoveCaption = "Remo\xE7\xE3o de arquivos";
    static constexpr const char* kClearQuestion = "Limpar arquivos da Lista?";
    static constexpr const char* kClearCaption = "Limpar lista";
    // Rounds of Ui::processEvents that AddFile and the commands wait for a
    // flag. The flags are only set around work that does not yield to the
    // event loop, so a flag seen set here belongs to work further down the
    // same stack that cannot go on until we return: waiting longer would hang.
    static constexpr int kMaxWaitRounds = 1000;

    // The table starts closed; the main window opens it as the last step of
    // its creation (table().open()), which sends the first change signal.
    PhotoQueue(Ui& ui, QueueHost& host);

    QueueTable& table() { return table_; }
    const QueueTable& table() const { return table_; }
    std::deque<PendingEntry>& pending() { return pending_; }
    const std::deque<PendingEntry>& pending() const { return pending_; }
    std::int32_t lastId() const { return lastId_; }

    // Queues one file if its extension is accepted: a row in stWaiting, then
    // its pending entry, then a refresh of the table. Nothing on disk is
    // checked. While QueueBusy is set it first lets events run (bounded, see
    // kMaxWaitRounds; after that it appends anyway).
    void AddFile(const std::string& path, std::int32_t gallery);
    // The main window's drop handler: refuses with a message when no gallery
    // is selected; paths are cut to the width of Arquivo and sorted ignoring
    // case; each is added unless FRunning is set (then dropped silently).
    // By either way of adding, a file whose extension is not accepted is
    // skipped silently, and nothing else is looked at: a file with a photo's
    // name that is not a photo is queued and fails at its turn.
    void dropFiles(std::vector<std::string> paths);
    // The open-file dialog's choice (after the user confirmed it): sorted and
    // added like a drop, without looking at FRunning. When the dialog reports
    // no chosen files, its single file name is added instead.
    void addChosenFiles(std::vector<std::string> paths, const std::string& fileName = {});
    // actArqRemoverExecute: asks, then deletes the marked rows that are
    // waiting or in error, or the current row when nothing is marked.
    // FPending is not touched.
    void Remove();
    // actArqClearListExecute: asks, then empties FPending and the table.
    // FLastId keeps its value.
    void Clear();

    // For the upload run: removes the front entry of FPending if it carries
    // this Id. False when the front is another entry or FPending is empty, as
    // after a clear during the run.
    bool popFrontIf(std::int32_t id);

private:
    template <typename Ready>
    bool waitUntil(Ready ready);
    void sortIgnoringCase(std::vector<std::string>& paths);
    void addSorted(const std::vector<std::string>& paths, bool dropped);
    void removeMarked();

    Ui& ui_;
    QueueHost& host_;
    QueueTable table_;
    std::deque<PendingEntry> pending_;
    std::int32_t lastId_ = 0;
};

}  // namespace pelicarta
