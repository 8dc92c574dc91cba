/*
 * Ties a table view to the queue model and keeps grid and table in step both ways. The table holds
 * the truth: syncCurrentFromTable and syncSelectionFromMarks push its current row and marks into
 * the grid's selection model with syncing_ set, while currentRowChanged and selectionChanged write
 * the user's changes back and return early while syncing_ is set or the model is forwarding.
 * QueueGrid decides which gestures mark rows, and an event filter on the grid sends key presses to
 * grdArquivosKeyDown. After a model reset a zero-interval single-shot timer restores the marks.
 */
#include "app/window/queue_view.h"

#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "app/view/queue_model.h"
#include "app/window/indicator_header.h"
#include "platform/qt/qt_text.h"
#include "queue/enabling_rules.h"

namespace pelicarta {

namespace {

// The grid's marks are what the user marks on purpose: Ctrl or Shift with a
// click or a movement key. A plain click, drag or movement key only moves the
// current row and leaves the marks as they are, so that "click a row, press
// Delete" removes the current row.
class QueueGrid : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // keepMarks runs before the base handler, so the marks are settled before the click changes
    // the selection.
    void mousePressEvent(QMouseEvent* event) override {
        keepMarks(event->modifiers());
        QTableView::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        keepMarks(event->modifiers());
        QTableView::keyPressEvent(event);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        // A missing or non-input event counts as no modifier held, so it never marks.
        const Qt::KeyboardModifiers held = event && event->isInputEvent()
                                               ? static_cast<const QInputEvent*>(event)->modifiers()
                                               : Qt::NoModifier;
        const bool marking = held & (Qt::ControlModifier | Qt::ShiftModifier);
        // NoUpdate lets the base class move the current index while the selection, and so the
        // table's marks, stays as it was.
        if (!marking) return QItemSelectionModel::NoUpdate;
        // Ctrl with a movement key marks the row moved to (the default would
        // move without marking); the rest is the extended selection's own:
        // Ctrl+click toggles a mark, Shift marks the range from the anchor.
        if (event->type() == QEvent::KeyPress && held.testFlag(Qt::ControlModifier) &&
            !held.testFlag(Qt::ShiftModifier) &&
            static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Space)
            return QItemSelectionModel::Select | QItemSelectionModel::Rows;
        // Ctrl+Space also reaches here, keeping its default toggle of the current row.
        return QTableView::selectionCommand(index, event);
    }

private:
    // Shift extends the range it began; any other gesture first settles the
    // marks made so far, so that a later Shift range does not take them back.
    void keepMarks(Qt::KeyboardModifiers held) {
        // Does nothing while no model, and so no selection model, is set.
        if (!held.testFlag(Qt::ShiftModifier) && selectionModel())
            selectionModel()->select(QItemSelection(), QItemSelectionModel::Select);
    }
};

}  // namespace

// A pixel size, not a point size, so the text height does not follow the screen's DPI; the
// families are tried in the order given.
QFont QueueView::bodyFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    return font;
}

QFont QueueView::titleFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    return font;
}

// setUpGrid needs grid_ to exist; syncCurrentFromTable then takes the table's current row, so a
// row already current shows from the start.
QueueView::QueueView(QueueModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("pnlGrid"));
    grid_ = new QueueGrid(this);
    grid_->setObjectName(QStringLiteral("grdArquivos"));
    bar_ = new QLabel(QStringLiteral(" "), this);
    bar_->setObjectName(QStringLiteral("barArquivo"));
    bar_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar_->setFixedHeight(kBarHeight);
    bar_->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grid_);
    layout->addWidget(bar_);

    setUpGrid();
    syncCurrentFromTable();
}

void QueueView::setUpGrid() {
    grid_->setVerticalHeader(new IndicatorHeader(grid_));
    grid_->setModel(&model_);
    grid_->setFont(bodyFont());
    // The grid is read-only: no gesture opens a cell editor.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go to the next and previous control, not across cells.
    grid_->setTabKeyNavigation(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setShowGrid(true);
    grid_->setWordWrap(false);
    grid_->setTextElideMode(Qt::ElideNone);
    grid_->setSortingEnabled(false);

    QHeaderView* rows = grid_->verticalHeader();
    rows->setFont(titleFont());
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView* titles = grid_->horizontalHeader();
    titles->setFont(titleFont());
    titles->setFixedHeight(kTitleHeight);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Columns can be dragged wider or narrower, and the last one is not stretched, so only
    // setEstadoWidth or the user sets Estado's width.
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    grid_->setColumnWidth(QueueModel::ArquivoColumn, kArquivoWidth);
    grid_->setColumnWidth(QueueModel::GaleriaColumn, kGaleriaWidth);
    grid_->setColumnWidth(QueueModel::EstadoColumn, kEstadoWidth);

    // The filter sees each key press before the grid does, so a Delete used for removal never
    // reaches the grid's own handling.
    grid_->installEventFilter(this);
    // Connected after setModel, because setModel replaces the selection model; connections made
    // before would stay on the old one.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueueView::selectionChanged);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, meaning no current row, becomes -1, which currentRowChanged
                // ignores.
                currentRowChanged(current.isValid() ? current.row() : -1);
            });
    // Each of these can move or drop the table's current row, so the grid's current index is read
    // from the table again.
    connect(&model_, &QueueModel::tableCurrentChanged, this, &QueueView::syncCurrentFromTable);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &QueueView::syncCurrentFromTable);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &QueueView::syncCurrentFromTable);
    connect(&model_, &QAbstractItemModel::modelReset, this, &QueueView::syncCurrentFromTable);
    // A reset empties the grid's selection; the marks are restored at the next turn of the event
    // loop, and only when the table has any.
    connect(&model_, &QAbstractItemModel::modelReset, &restoreSelection_, [this] {
        if (model_.table().markedCount() > 0) restoreSelection_.start();
    });
    restoreSelection_.setSingleShot(true);
    restoreSelection_.setInterval(0);
    connect(&restoreSelection_, &QTimer::timeout, this, &QueueView::syncSelectionFromMarks);
}

void QueueView::setEstadoWidth(int width) {
    grid_->setColumnWidth(QueueModel::EstadoColumn, width);
}

int QueueView::estadoWidth() const { return grid_->columnWidth(QueueModel::EstadoColumn); }

int QueueView::textWidth(const std::string& text) const {
    return QFontMetrics(grid_->font()).horizontalAdvance(toQString(text));
}

void QueueView::syncCurrentFromTable() {
    const QueueTable& table = model_.table();
    // A closed table counts as having no current row.
    const int row = table.isOpen() ? table.current() : -1;
    QItemSelectionModel* selection = grid_->selectionModel();
    if (selection->currentIndex().row() == row && (row >= 0) == selection->currentIndex().isValid())
        return;
    // Keeps the column the grid was on, column 0 when there was none; a row the model does not
    // have clears the current index.
    const QModelIndex target =
        row >= 0 && row < model_.rowCount()
            ? model_.index(row, std::max(selection->currentIndex().column(), 0))
            : QModelIndex();
    // syncing_ makes currentRowChanged ignore the signal this raises, so nothing is written back;
    // NoUpdate leaves the marks alone.
    syncing_ = true;
    selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void QueueView::currentRowChanged(int row) {
    // Clearing the grid's current index never clears the table's current row.
    if (syncing_ || model_.forwarding() || row < 0) return;
    QueueTable& table = model_.table();
    // Rows the table lacks, and the row already current, never reach setCurrent.
    if (row < table.rowCount() && row != table.current()) table.setCurrent(row);
}

void QueueView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing_ || model_.forwarding()) return;
    QueueTable& table = model_.table();
    // First starts past the end and last at -1, so when no row changes indicatorsChanged receives
    // first greater than last.
    int first = model_.rowCount();
    int last = -1;
    const auto apply = [&](const QItemSelection& ranges, bool marked) {
        for (const QItemSelectionRange& range : ranges) {
            // Rows the grid has but the table does not are skipped.
            for (int row = range.top(); row <= range.bottom() && row < table.rowCount(); ++row) {
                table.setMarked(row, marked);
                first = std::min(first, row);
                last = std::max(last, row);
            }
        }
    };
    // Deselected rows go first, so a row listed in both ends up marked.
    apply(deselected, false);
    apply(selected, true);
    // Only the span of rows whose marks changed is reported, for example rows 3 to 9 after marking
    // 3 and 9.
    model_.indicatorsChanged(first, last);
}

void QueueView::syncSelectionFromMarks() {
    const QueueTable& table = model_.table();
    // While the table is busy its marks are not taken; the timer is restarted, so the restore is
    // tried again at each turn of the loop until the table is free.
    if (table.busy()) return restoreSelection_.start();
    QItemSelection marks;
    // Runs of marked rows become one range across every column: marks on rows 2, 3, 4 and 7 give
    // the ranges 2–4 and 7–7.
    for (int row = 0; row < model_.rowCount() && row < table.rowCount(); ++row) {
        if (!table.marked(row)) continue;
        int end = row;
        while (end + 1 < model_.rowCount() && end + 1 < table.rowCount() && table.marked(end + 1))
            ++end;
        marks.select(model_.index(row, 0), model_.index(end, QueueModel::ColumnCount - 1));
        row = end;
    }
    // ClearAndSelect replaces the whole selection with the marks, and syncing_ keeps
    // selectionChanged from writing them back.
    syncing_ = true;
    grid_->selectionModel()->select(marks, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    // Every row is refreshed, since any row's mark may have differed from the grid's.
    model_.indicatorsChanged(0, model_.rowCount() - 1);
}

// The gesture is taken from the event's modifiers and the mouse buttons held anywhere;
// deleteKeyRunsRemove decides, and a missing or disabled action counts as disabled.
bool QueueView::grdArquivosKeyDown(QKeyEvent* event) {
    GridKeyDown key;
    key.isDelete = event->key() == Qt::Key_Delete;
    key.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    key.ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    key.alt = event->modifiers().testFlag(Qt::AltModifier);
    key.mouseButton = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!deleteKeyRunsRemove(key, removeAction_ && removeAction_->isEnabled())) return false;
    removeAction_->trigger();
    // Returning true consumes the key, so the grid does not also act on it.
    return true;
}

bool QueueView::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the grid are handled here; every other event goes on as usual.
    if (watched == grid_ && event->type() == QEvent::KeyPress)
        return grdArquivosKeyDown(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

}  // namespace pelicarta
