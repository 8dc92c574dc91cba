#pragma once
// The left strip (pnlLeft): 121 wide, from under the top strip to the bottom,
// with a lowered inner bevel. The "Transferir" button, the add, remove and
// clear buttons (btnAdd, btnRemove, BitBtn1) bound to their actions, and the
// queue's preview (lblInfo, lvlThumbs, imgThumb) between them.
//
// "Transferir" has no action: its enabled state is set from outside (the
// command states), and a click, or Ctrl+Enter while it is enabled, runs the
// handler given to onTransfer.
#include <QFrame>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace pelicarta {

class PreviewPanel;
class QueueTable;

class CommandStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 121;
    // The preview follows `table` and writes the previewed path into
    // `fileLine` (the status strip under the grid). Destroy the strip before
    // the table.
    CommandStrip(QWidget* parent, QueueTable& table, QLabel* fileLine);

    void bindCommands(QAction* actArqIncFoto, QAction* actArqRemover, QAction* actArqClearList);
    void onTransfer(std::function<void()> transfer);
    void setTransferEnabled(bool enabled);

    PreviewPanel& preview() { return *preview_; }

private:
    QPushButton* btnTransferir_;
    QPushButton* btnAdd_;
    QPushButton* btnRemove_;
    QPushButton* BitBtn1_;
    PreviewPanel* preview_;
    std::function<void()> transfer_;
};

}  // namespace pelicarta
