/*
 * Keeps the queue's rows in a gap buffer of slots, each pairing a row with its grid mark, and
 * sends every change to the registered observers through notify(). A change first checks the index
 * and that no row is being edited, sends the "about to" notification, changes the rows, moves the
 * cursor, and ends with dataChanged. append and setState hold editing_ through an EditScope while
 * they write fields one at a time; each write signals through fieldSet when the row is current,
 * and commit clears the flag before rowChanged. A depth counter lets observers be removed during a
 * notification without shifting the entries a loop is still walking.
 */
#include "queue/queue_table.h"

#include <algorithm>
#include <stdexcept>

#include "platform/errors.h"

namespace pelicarta {

namespace {

// Cuts by bytes, not characters: a 600-byte name keeps its first 516 bytes.
std::string cut(const std::string& text, std::size_t width) {
    return text.size() <= width ? text : text.substr(0, width);
}

// Clears the edit state however the edit ends, an observer's error included.
class EditScope {
public:
    // The destructor clears the flag, so an exception thrown by an observer between construction
    // and commit still leaves editing() false.
    explicit EditScope(bool& editing) : editing_(editing) { editing_ = true; }
    ~EditScope() { editing_ = false; }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    bool& editing_;
};

}  // namespace

template <typename F>
void QueueTable::notify(F&& f) {
    // Observers added meanwhile wait for the next change; removed ones are
    // blanked here and swept when the outermost notification ends.
    struct Depth {
        QueueTable& table;
        ~Depth() {
            // The sweep waits for depth zero, because an enclosing notify loop still walks the
            // vector by index.
            if (--table.notifying_ == 0 && table.observersRemoved_) {
                std::erase(table.observers_, nullptr);
                table.observersRemoved_ = false;
            }
        }
    } depth{*this};
    ++notifying_;
    // The size is read once, so observers appended during this loop are first called on the next
    // change; entries nulled by removeObserver are skipped.
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (QueueTableObserver* observer = observers_[i]) f(*observer);
    }
}

void QueueTable::addObserver(QueueTableObserver* observer) {
    // Null and duplicate registrations are ignored, so each observer is called at most once per
    // notification.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void QueueTable::removeObserver(QueueTableObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    // Erasing now would shift entries under a running notify loop, so the entry is nulled and
    // swept when the outermost notification ends.
    if (notifying_ > 0) {
        *it = nullptr;
        observersRemoved_ = true;
    } else {
        observers_.erase(it);
    }
}

void QueueTable::open() {
    if (open_) return;
    open_ = true;
    notify([](QueueTableObserver& o) { o.dataChanged(); });
}

void QueueTable::close() {
    if (!open_) return;
    checkNotEditing("close");
    // Sent before the rows are cleared, so observers can still read the old rows.
    notify([](QueueTableObserver& o) { o.tableAboutToReset(); });
    rows_.clear();
    current_ = -1;
    markedCount_ = 0;
    // An empty table's Ids trivially rise, so findById goes back to binary search.
    idsRising_ = true;
    open_ = false;
    notify([](QueueTableObserver& o) { o.tableReset(); });
}

bool QueueTable::isOpen() const { return open_; }

int QueueTable::rowCount() const { return static_cast<int>(rows_.size()); }

const QueueRow& QueueTable::row(int index) const {
    checkIndex(index);
    return rows_[static_cast<std::size_t>(index)].row;
}

int QueueTable::current() const { return current_; }

void QueueTable::setCurrent(int index) {
    checkIndex(index);
    if (index == current_) return;
    current_ = index;
    notify([index](QueueTableObserver& o) { o.currentChanged(index); });
    notify([](QueueTableObserver& o) { o.dataChanged(); });
}

int QueueTable::findById(std::int32_t id) const {
    const int count = rowCount();
    // Binary search for the first row whose Id is not below id. For Ids 3, 5, 9 and id 5: mid 1
    // holds 5, so high becomes 1; mid 0 holds 3, so low becomes 1; row 1 matches and 1 is
    // returned. For id 6, low ends at 2, which holds 9, so the result is -1.
    if (idsRising_) {
        int low = 0;
        int high = count;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (rows_[static_cast<std::size_t>(mid)].row.Id < id)
                low = mid + 1;
            else
                high = mid;
        }
        return low < count && rows_[static_cast<std::size_t>(low)].row.Id == id ? low : -1;
    }
    // With repeated or falling Ids, the first row in table order that matches is returned.
    for (int i = 0; i < count; ++i) {
        if (rows_[static_cast<std::size_t>(i)].row.Id == id) return i;
    }
    return -1;
}

void QueueTable::append(const QueueRow& values) {
    if (!open_) throw Error("Cannot perform this operation on a closed dataset");
    checkNotEditing("append");
    const int index = rowCount();
    notify([index](QueueTableObserver& o) { o.rowAboutToBeInserted(index); });
    // The slot starts as a default row (Id 0, empty texts, no Estado), and observers see it that
    // way during rowInserted, currentChanged and the first dataChanged.
    rows_.push_back(Slot{});
    EditScope edit(editing_);
    notify([index](QueueTableObserver& o) { o.rowInserted(index); });
    current_ = index;
    notify([index](QueueTableObserver& o) { o.currentChanged(index); });
    notify([](QueueTableObserver& o) { o.dataChanged(); });

    // Observers cannot remove rows while editing() is true, so index stays valid.
    QueueRow& r = rows_[static_cast<std::size_t>(index)].row;
    // Compared with the previous row's Id: appending Id 7 after a row with Id 7 or 9 disables
    // binary search until the table is emptied or closed.
    if (index > 0 && rows_[static_cast<std::size_t>(index - 1)].row.Id >= values.Id)
        idsRising_ = false;
    r.Id = values.Id;
    fieldSet(index);
    r.Galeria = values.Galeria;
    fieldSet(index);
    r.Arquivo = cut(values.Arquivo, kArquivoWidth);
    fieldSet(index);
    r.Estado = values.Estado;
    fieldSet(index);
    r.Msg = cut(values.Msg, kMsgWidth);
    fieldSet(index);
    // commit clears editing_ itself, so observers of rowChanged may already change the table; the
    // EditScope destructor only clears the flag again.
    commit(index);
}

void QueueTable::setState(int index, std::optional<std::int16_t> estado, const std::string& msg) {
    checkIndex(index);
    checkNotEditing("setState");
    QueueRow& r = rows_[static_cast<std::size_t>(index)].row;
    EditScope edit(editing_);
    r.Estado = estado;
    fieldSet(index);
    r.Msg = cut(msg, kMsgWidth);
    fieldSet(index);
    commit(index);
}

void QueueTable::fieldSet(int index) {
    if (index == current_) notify([](QueueTableObserver& o) { o.dataChanged(); });
}

void QueueTable::commit(int index) {
    // Cleared before rowChanged so that observers reacting to the commit may append, remove or
    // close.
    editing_ = false;
    notify([index](QueueTableObserver& o) { o.rowChanged(index); });
    if (index == current_) notify([](QueueTableObserver& o) { o.dataChanged(); });
}

void QueueTable::remove(int index) {
    checkIndex(index);
    checkNotEditing("remove");
    notify([index](QueueTableObserver& o) { o.rowAboutToBeRemoved(index); });
    // The count is adjusted before the slot is erased, so markedCount always equals the number of
    // marked slots.
    if (rows_[static_cast<std::size_t>(index)].marked) --markedCount_;
    rows_.erase(static_cast<std::size_t>(index));
    const int count = rowCount();
    if (count == 0) idsRising_ = true;
    // Removing row 2 of 5 leaves 4 rows and makes row 2 (the old row 3) current; removing row 4 of
    // 5 makes row 3 current; removing the only row gives -1.
    current_ = count == 0 ? -1 : std::min(index, count - 1);
    notify([index](QueueTableObserver& o) { o.rowRemoved(index); });
    // Captured once, so every observer receives the same cursor value.
    const int now = current_;
    notify([now](QueueTableObserver& o) { o.currentChanged(now); });
    notify([](QueueTableObserver& o) { o.dataChanged(); });
}

void QueueTable::refresh() {
    if (open_) notify([](QueueTableObserver& o) { o.dataChanged(); });
}

bool QueueTable::editing() const { return editing_; }

bool QueueTable::marked(int index) const {
    checkIndex(index);
    return rows_[static_cast<std::size_t>(index)].marked;
}

void QueueTable::setMarked(int index, bool marked) {
    checkIndex(index);
    bool& slot = rows_[static_cast<std::size_t>(index)].marked;
    // The early return keeps markedCount exact when the same mark is set twice.
    if (slot == marked) return;
    slot = marked;
    markedCount_ += marked ? 1 : -1;
}

int QueueTable::markedCount() const { return markedCount_; }

std::vector<std::int32_t> QueueTable::markedIds() const {
    std::vector<std::int32_t> ids;
    if (markedCount_ == 0) return ids;
    ids.reserve(static_cast<std::size_t>(markedCount_));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].marked) ids.push_back(rows_[i].row.Id);
    }
    return ids;
}

bool QueueTable::busy() const { return busy_; }

void QueueTable::setBusy(bool busy) { busy_ = busy; }

void QueueTable::checkIndex(int index) const {
    // For example, index 5 in a table of 3 rows gives "queue table: row 5 of 3".
    if (index < 0 || index >= rowCount())
        throw std::out_of_range("queue table: row " + std::to_string(index) + " of " +
                                std::to_string(rowCount()));
}

void QueueTable::checkNotEditing(const char* operation) const {
    if (editing_)
        throw Error(std::string("queue table: ") + operation + " while a row is being edited");
}

}  // namespace pelicarta
