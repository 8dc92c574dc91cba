#pragma once
// memArquivos: the in-memory queue table. One vector of rows, a cursor, marks,
// the edit/commit state, the QueueBusy flag, and change notifications.
//
// Notifications (to every observer, in this order of calls):
// - dataChanged(): the data-source change signal that the preview and the
//   enabling rules follow. Sent when the table is opened, when the current
//   row moves, when a field of the current row is set, when a row is
//   committed or deleted, and on refresh().
// - tableReset / rowInserted / rowRemoved / rowChanged / currentChanged: fine
//   notifications for views (the grid model forwards them one to one).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelicarta {

constexpr std::int16_t stWaiting = 0;
constexpr std::int16_t stTransferring = 1;
constexpr std::int16_t stDone = 2;
constexpr std::int16_t stError = -1;

struct QueueRow {
    std::int32_t Id = 0;
    std::string Arquivo;                // at most kArquivoWidth bytes
    std::int32_t Galeria = 0;
    std::optional<std::int16_t> Estado; // no value until set
    std::string Msg;                    // at most kMsgWidth bytes
};

class QueueTableObserver {
public:
    virtual ~QueueTableObserver() = default;
    virtual void dataChanged() {}
    virtual void tableReset() {}
    virtual void rowInserted(int /*index*/) {}
    virtual void rowRemoved(int /*index*/) {}
    virtual void rowChanged(int /*index*/) {}
    virtual void currentChanged(int /*index*/) {}
};

class QueueTable {
public:
    static constexpr std::size_t kArquivoWidth = 516;
    static constexpr std::size_t kMsgWidth = 100;

    void addObserver(QueueTableObserver* observer);
    void removeObserver(QueueTableObserver* observer);

    // close() then open() empties the table; open() signals dataChanged.
    void open();
    void close();
    bool isOpen() const;

    int rowCount() const;
    const QueueRow& row(int index) const;
    int current() const;  // -1 when the table has no rows
    void setCurrent(int index);
    int findById(std::int32_t id) const;  // -1 when no row has it

    // Appends a row at the end and makes it current, setting its fields in the
    // order Id, Galeria, Arquivo, Estado, Msg and then committing it; texts are
    // cut to their widths. Signals like the table does while inserting.
    void append(const QueueRow& row);
    // Writes Estado and Msg of one row (any row, current or not) and commits.
    void setState(int index, std::optional<std::int16_t> estado, const std::string& msg);
    // Deletes a row; the row after it (or the new last row) becomes current.
    void remove(int index);
    void refresh();

    // True while a row is being inserted or edited and not yet committed.
    bool editing() const;

    bool marked(int index) const;
    void setMarked(int index, bool marked);
    std::vector<std::int32_t> markedIds() const;

    // QueueBusy.
    bool busy() const;
    void setBusy(bool busy);

private:
    struct Slot {
        QueueRow row;
        bool marked = false;
    };
    template <typename F> void notify(F&& f);

    std::vector<Slot> rows_;
    std::vector<QueueTableObserver*> observers_;
    int current_ = -1;
    bool open_ = false;
    bool editing_ = false;
    bool busy_ = false;
};

}  // namespace pelicarta
