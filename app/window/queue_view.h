#pragma once
// pnlGrid: the queue grid grdArquivos over a QueueModel, with the status strip
// barArquivo under it.
//
// Contract with the queue table:
// - the grid's current row is the table's current row, both ways;
// - the rows selected in the grid are the table's marks (several at once);
//   only Ctrl or Shift with a click or a movement key marks: a plain click or
//   movement key moves the current row and leaves the marks alone;
// - Delete with no Shift, Ctrl or Alt and no mouse button triggers the remove
//   action when it is enabled (grdArquivosKeyDown).
// While the model forwards a table notification the grid only follows the
// table; it never writes back into it.
// The marks live in the table: when the model is reset (see QueueModel on busy
// removals) the grid selects the marked rows again at the next turn of the
// event loop.
#include <string>

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QItemSelection;
class QKeyEvent;
class QLabel;
class QTableView;

namespace pelicarta {

class QueueModel;

class QueueView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kTitleHeight = 17;
    static constexpr int kBarHeight = 20;
    static constexpr int kArquivoWidth = 360;
    static constexpr int kGaleriaWidth = 38;
    static constexpr int kEstadoWidth = 123;

    explicit QueueView(QueueModel& model, QWidget* parent = nullptr);

    QTableView* grdArquivos() const { return grid_; }
    QLabel* barArquivo() const { return bar_; }

    // actArqRemover, triggered by the Delete key.
    void setRemoveAction(QAction* action) { removeAction_ = action; }

    // Width of the last column, "Estado" (the upload run sets it at its end).
    void setEstadoWidth(int width);
    int estadoWidth() const;
    // Width of a Windows-1252 text in the grid's body font.
    int textWidth(const std::string& text) const;

    // Arial 8 points (11 pixels), or the closest installed face.
    static QFont bodyFont();
    // MS Sans Serif 8 points, or the closest installed face.
    static QFont titleFont();

    // Selects exactly the rows the table has marked (for marks set elsewhere).
    void syncSelectionFromMarks();

    // Handles a key that went down in the grid; true when it was used.
    bool grdArquivosKeyDown(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpGrid();
    void syncCurrentFromTable();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void currentRowChanged(int row);

    QueueModel& model_;
    QTableView* grid_ = nullptr;
    QLabel* bar_ = nullptr;
    QPointer<QAction> removeAction_;
    QTimer restoreSelection_;
    bool syncing_ = false;
};

}  // namespace pelicarta
