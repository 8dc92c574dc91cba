/*
 * Forwards the queue table's observer calls into Qt's model signals, pairing each "about to" call
 * with a begin bracket and each completed call with its end, while data and headerData read the
 * table afresh on every call. open_ records which bracket is open, so a notification that arrives
 * without its bracket, or outside the known rows, is forwarded as a full reset instead. rows_ is
 * the row count the views know and changes only inside a bracket; indicated_ follows the row shown
 * as current across inserts and removals. forwarding_ counts the notifications under way, so
 * forwarding() stays true until each bracket closes.
 */
#include "app/view/queue_model.h"

#include <QTimer>

#include "app/view/queue_texts.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {
namespace {

// Scope guard that raises the forwarding depth for one single-call notification, so forwarding()
// is true while its signal is emitted; copying is deleted so each guard undoes exactly one
// increment.
class Forwarding {
public:
    explicit Forwarding(int& depth) : depth_(depth) { ++depth_; }
    ~Forwarding() { --depth_; }
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;

private:
    int& depth_;
};

}  // namespace

// Adapts one shared percentage to the per-row form by ignoring the Id; an empty `percent` stays
// empty, so data() then shows 0 for rows being sent.
QueueModel::QueueModel(QueueTable& table, std::function<std::uint8_t()> percent, QObject* parent)
    : QueueModel(table,
                 percent ? std::function<std::uint8_t(std::int32_t)>(
                               [percent](std::int32_t) { return percent(); })
                         : std::function<std::uint8_t(std::int32_t)>(),
                 parent) {}

QueueModel::QueueModel(QueueTable& table, std::function<std::uint8_t(std::int32_t id)> percentOf,
                       QObject* parent)
    : QAbstractTableModel(parent), table_(table), percent_(std::move(percentOf)) {
    // The count and cursor are taken before registering as observer, so the first notification is
    // compared with the table's state at construction.
    rows_ = tableRows();
    indicated_ = rows_ > 0 ? table_.current() : -1;
    table_.addObserver(&observer_);
}

// Unregisters from the table, which must therefore still exist when the model is destroyed.
QueueModel::~QueueModel() { table_.removeObserver(&observer_); }

// A closed table counts as having no rows.
int QueueModel::tableRows() const { return table_.isOpen() ? table_.rowCount() : 0; }

int QueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    // Rows the views still know but the table no longer has give no data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() >= tableRows()) return {};
    // Galeria numbers align right and the other columns left; every cell is centred vertically.
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal =
            index.column() == GaleriaColumn ? Qt::AlignRight : Qt::AlignLeft;
        return static_cast<int>(horizontal | Qt::AlignVCenter);
    }
    if (role == Qt::ToolTipRole) return toolTip(index);
    // EditRole gives the raw values: the whole path and the Estado number in decimal.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const bool display = role == Qt::DisplayRole;
    const QueueRow& row = table_.row(index.row());
    switch (index.column()) {
    case ArquivoColumn:
        return pathToQString(memArquivosArquivoGetText(row.Arquivo, display));
    case GaleriaColumn:
        return QString::number(row.Galeria);
    case EstadoColumn: {
        // Only a row in state stTransferring asks for its percentage, and only when a source was
        // given; any other row passes 0.
        const std::uint8_t percent =
            row.Estado == stTransferring && percent_ ? percent_(row.Id) : 0;
        return toQString(memArquivosEstadoGetText(row.Estado, row.Msg, percent, display));
    }
    default:
        return {};
    }
}

QVariant QueueModel::toolTip(const QModelIndex& index) const {
    const QueueRow& row = table_.row(index.row());
    // Only the Estado cell of a row with a negative Estado has a tooltip; a row with no Estado
    // counts as 0 and gets none.
    if (index.column() != EstadoColumn || row.Estado.value_or(0) >= 0) return {};
    std::string whole = errorText_ ? errorText_(row.Id) : std::string();
    // A text recorded for an earlier attempt must not stand for this one.
    if (whole.rfind(row.Msg, 0) != 0) whole.clear();
    // With Msg "timeout" and a recorded "timeout after 30 s" the tooltip shows the longer text; a
    // recorded "refused" was cleared above, so Msg is shown.
    const QString text =
        toQString(memArquivosEstadoGetText(row.Estado, whole.empty() ? row.Msg : whole, 0, true));
    // Rich text, so that a long text wraps instead of running off the screen.
    return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        switch (section) {
        case ArquivoColumn:
            return QStringLiteral("Arquivo");
        case GaleriaColumn:
            return QStringLiteral("Galeria");
        case EstadoColumn:
            return QStringLiteral("Estado");
        default:
            return {};
        }
    }
    // A vertical section is drawn only while both the views' count and the table cover it; the
    // current row wins over a marked one.
    if (section < 0 || section >= rows_ || section >= tableRows()) return {};
    if (section == table_.current()) return QString(QChar(0x25B8));  // small right triangle
    if (table_.marked(section)) return QString(QChar(0x2022));       // bullet
    return QString();
}

// One dataChanged per transferring row, DisplayRole only, over rows both the views and the table
// have; rows in other states are not repainted.
void QueueModel::percentChanged() {
    const int rows = std::min(rows_, tableRows());
    for (int i = 0; i < rows; ++i) {
        if (table_.row(i).Estado == stTransferring) {
            const QModelIndex cell = index(i, EstadoColumn);
            Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
        }
    }
}

// Clamps to the rows the views know: 3..10 with rows_ 5 becomes 3..4, while 7..10 becomes 7..4 and
// gives no signal.
void QueueModel::indicatorsChanged(int first, int last) {
    if (rows_ == 0) return;
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first <= last) Q_EMIT headerDataChanged(Qt::Vertical, first, last);
}

// Opens a reset bracket unless another bracket is open; the raised depth is lowered by tableReset.
void QueueModel::tableAboutToReset() {
    if (open_ != Bracket::None) return;
    ++forwarding_;
    open_ = Bracket::Reset;
    beginResetModel();
}

// Opens a reset first when the open bracket is not a reset, as after a lone tableReset; the row
// count and indicator are then read afresh from the table.
void QueueModel::tableReset() {
    if (open_ != Bracket::Reset) {
        ++forwarding_;
        beginResetModel();
    }
    open_ = Bracket::None;
    rows_ = tableRows();
    indicated_ = rows_ > 0 ? table_.current() : -1;
    endResetModel();
    --forwarding_;
}

void QueueModel::rowAboutToBeInserted(int index) {
    // Opens nothing while another bracket is open or when index lies outside 0..rows_ (rows_
    // itself appends); rowInserted then falls back to a reset.
    if (open_ != Bracket::None || index < 0 || index > rows_) return;
    ++forwarding_;
    open_ = Bracket::Insert;
    beginInsertRows({}, index, index);
}

void QueueModel::rowInserted(int index) {
    if (open_ != Bracket::Insert) return tableReset();
    open_ = Bracket::None;
    ++rows_;
    // The indicator moves down with the rows: inserting at 2 with indicated_ 2 makes it 3.
    if (indicated_ >= index) ++indicated_;
    endInsertRows();
    --forwarding_;
}

void QueueModel::rowAboutToBeRemoved(int index) {
    // Opens nothing for an index the views don't know or while another bracket is open; rowRemoved
    // then falls back to a reset.
    if (open_ != Bracket::None || index < 0 || index >= rows_) return;
    ++forwarding_;
    // Cleared whenever the table is not busy, so each busy pass gets its own first reset.
    if (!table_.busy()) busyPassReset_ = false;
    if (table_.busy() && !busyPassReset_) {
        busyPassReset_ = true;
        // Busy passes never yield, so the next turn of the event loop is after it.
        QTimer::singleShot(0, this, [this] { busyPassReset_ = false; });
        open_ = Bracket::BusyRemove;
        beginResetModel();
        return;
    }
    open_ = Bracket::Remove;
    beginRemoveRows({}, index, index);
}

void QueueModel::rowRemoved(int index) {
    // A busy-pass removal ends as the reset it opened: tableReset then sees Bracket::Reset, begins
    // no second reset, and rereads rows_ and indicated_.
    if (open_ == Bracket::BusyRemove) open_ = Bracket::Reset;
    if (open_ != Bracket::Remove) return tableReset();
    open_ = Bracket::None;
    --rows_;
    // The removed row's indicator is dropped to -1; rows below move up, so removing 2 with
    // indicated_ 5 gives 4.
    if (indicated_ == index)
        indicated_ = -1;
    else if (indicated_ > index)
        --indicated_;
    endRemoveRows();
    --forwarding_;
}

void QueueModel::rowChanged(int index) {
    if (index < 0 || index >= rows_) return;
    Forwarding guard(forwarding_);
    // Repaints all columns of the row as one range.
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

void QueueModel::currentChanged(int index) {
    Forwarding guard(forwarding_);
    // Old and new cursor rows get their header cells repainted only where the views know them; the
    // signal follows while the guard keeps forwarding() true.
    const int previous = indicated_;
    indicated_ = index;
    if (previous >= 0 && previous < rows_) indicatorsChanged(previous, previous);
    if (index >= 0 && index < rows_) indicatorsChanged(index, index);
    Q_EMIT tableCurrentChanged(index);
}

}  // namespace pelicarta
