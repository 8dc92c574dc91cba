#pragma once
// memArquivos: the in-memory queue table. The rows (in the order they were
// added), a cursor, the grid's marks, the edit/commit state, the QueueBusy
// flag, and change notifications. There is no other copy of the rows: views
// read them through row() when notified.
//
// Notifications, to every observer in the order they were added:
// - dataChanged(): the data-source change signal that the preview and the
//   enabling rules follow. Sent when the table is opened, when the current
//   row moves, when a field of the current row is set, when a row is
//   committed or deleted, and on refresh(). A change to a row that is not
//   current does not send it.
// - Fine notifications for views (a grid model forwards them one to one):
//   rowAboutToBeInserted/rowInserted, rowAboutToBeRemoved/rowRemoved,
//   tableAboutToReset/tableReset (close), rowChanged (a row's values were
//   committed), currentChanged (the cursor moved). The "about to" calls come
//   while the table still has its old rows.
// Within one change the fine notifications come first, then dataChanged.
//
// Observers read the table freely from a notification but must not change its
// rows from there: append, setState, remove and close throw Error while a row
// is being inserted or edited (editing()).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "queue/gap_buffer.h"

namespace pelicarta {

constexpr std::int16_t stWaiting = 0;
constexpr std::int16_t stTransferring = 1;
constexpr std::int16_t stDone = 2;
constexpr std::int16_t stError = -1;  // any negative value is an error state

struct QueueRow {
    std::int32_t Id = 0;
    std::string Arquivo;  // at most kArquivoWidth bytes
    std::int32_t Galeria = 0;
    std::optional<std::int16_t> Estado;  // no value until set
    std::string Msg;                     // at most kMsgWidth bytes
};

class QueueTableObserver {
public:
    virtual ~QueueTableObserver() = default;
    virtual void dataChanged() {}
    virtual void tableAboutToReset() {}
    virtual void tableReset() {}
    virtual void rowAboutToBeInserted(int /*index*/) {}
    virtual void rowInserted(int /*index*/) {}
    virtual void rowAboutToBeRemoved(int /*index*/) {}
    virtual void rowRemoved(int /*index*/) {}
    virtual void rowChanged(int /*index*/) {}
    virtual void currentChanged(int /*index*/) {}
};

class QueueTable {
public:
    static constexpr std::size_t kArquivoWidth = 516;
    static constexpr std::size_t kMsgWidth = 100;

    // One table, one set of observers: a copy would notify the wrong views.
    QueueTable() = default;
    QueueTable(const QueueTable&) = delete;
    QueueTable& operator=(const QueueTable&) = delete;

    // Observers may be added and removed at any time, also from inside a
    // notification; the table does not own them.
    void addObserver(QueueTableObserver* observer);
    void removeObserver(QueueTableObserver* observer);

    // A new table is closed. close() then open() empties it; open() signals
    // dataChanged. Rows can only be added to an open table.
    void open();
    void close();
    bool isOpen() const;

    int rowCount() const;
    // index in [0, rowCount()); anything else throws std::out_of_range.
    const QueueRow& row(int index) const;
    int current() const;  // -1 exactly when the table has no rows
    // Makes a row current; signals only when the cursor really moves.
    void setCurrent(int index);
    // O(log n) while Ids rise in table order (always, for rows added by
    // PhotoQueue), O(n) otherwise.
    int findById(std::int32_t id) const;  // -1 when no row has it

    // Appends a row at the end and makes it current, setting its fields in the
    // order Id, Galeria, Arquivo, Estado, Msg and then committing it; texts are
    // cut to their widths. Signals like the table does while inserting: the
    // move to the new row, each field, the commit.
    void append(const QueueRow& row);
    // Writes Estado and Msg of one row and commits. On the current row each of
    // the two fields and the commit signal dataChanged; on another row only
    // rowChanged is sent (the grid repaints it).
    void setState(int index, std::optional<std::int16_t> estado, const std::string& msg);
    // Deletes a row (and its mark); the row after it, or the new last row,
    // becomes current. Signals dataChanged once.
    void remove(int index);
    void refresh();

    // True while a row is being inserted or edited and not yet committed.
    bool editing() const;

    bool marked(int index) const;
    // Marks mirror the grid's selection: setting them sends no notification.
    void setMarked(int index, bool marked);
    int markedCount() const;
    // Ids of the marked rows, in table order.
    std::vector<std::int32_t> markedIds() const;

    // QueueBusy.
    bool busy() const;
    void setBusy(bool busy);

private:
    struct Slot {
        QueueRow row;
        bool marked = false;
    };
    template <typename F>
    void notify(F&& f);
    void checkIndex(int index) const;
    void checkNotEditing(const char* operation) const;
    void fieldSet(int index);
    void commit(int index);

    GapBuffer<Slot> rows_;
    std::vector<QueueTableObserver*> observers_;
    int notifying_ = 0;  // depth of notify() calls in progress
    bool observersRemoved_ = false;
    int current_ = -1;
    int markedCount_ = 0;
    bool open_ = false;
    bool editing_ = false;
    bool busy_ = false;
    bool idsRising_ = true;  // Ids strictly rise in table order
};

}  // namespace pelicarta
