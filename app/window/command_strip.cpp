/*
 * Builds the left strip's buttons at fixed positions and hands the preview to PreviewPanel. The
 * add, remove and clear buttons take their text and state from actions through bindCommands, while
 * Transferir is driven by setTransferEnabled and onTransfer.
 */
#include "app/window/command_strip.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "app/window/action_binding.h"
#include "app/window/preview_panel.h"

namespace pelicarta {

namespace {

// Buttons are 105 by 25 at an absolute position in the parent, with no layout.
QPushButton* button(QWidget* parent, const char* name, int left, int top) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1StringView(name));
    b->setGeometry(left, top, 105, 25);
    return b;
}

}  // namespace

CommandStrip::CommandStrip(QWidget* parent, QueueTable& table, QLabel* fileLine) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlLeft"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);

    btnTransferir_ = button(this, "btnTransferir", 8, 4);
    btnTransferir_->setText(QStringLiteral("Transferir"));
    btnTransferir_->setEnabled(false);
    // Ctrl+Enter, from the main keyboard or the keypad, presses "Transferir"
    // whenever it is enabled.
    btnTransferir_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The keypad's Enter is a different key, so it needs its own QShortcut; animateClick does
    // nothing on a disabled button and otherwise emits clicked, running the same handler.
    auto* keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), btnTransferir_);
    connect(keypad, &QShortcut::activated, btnTransferir_, &QPushButton::animateClick);
    btnTransferir_->setToolTip(QStringLiteral("Enviar as fotos da lista (Ctrl+Enter)"));
    // With no handler given, a click does nothing.
    connect(btnTransferir_, &QPushButton::clicked, this, [this] {
        if (transfer_) transfer_();
    });

    btnAdd_ = button(this, "btnAdd", 8, 40);
    btnRemove_ = button(this, "btnRemove", 8, 65);
    // These three buttons have no text and do nothing until bindCommands is called.
    BitBtn1_ = button(this, "BitBtn1", 8, 239);
    // The preview places its widgets inside this strip and is a QObject child of it.
    preview_ = new PreviewPanel(table, this, fileLine, this);
}

void CommandStrip::bindCommands(QAction* actArqIncFoto, QAction* actArqRemover,
                                QAction* actArqClearList) {
    bindButton(btnAdd_, actArqIncFoto);
    bindButton(btnRemove_, actArqRemover);
    bindButton(BitBtn1_, actArqClearList);
}

void CommandStrip::onTransfer(std::function<void()> transfer) { transfer_ = std::move(transfer); }

void CommandStrip::setTransferEnabled(bool enabled) { btnTransferir_->setEnabled(enabled); }

}  // namespace pelicarta
