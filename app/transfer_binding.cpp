#include "app/transfer_binding.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QDir>
#include <QStandardPaths>
#include <QStatusBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/gallery_binding.h"
#include "app/main_window.h"
#include "app/queue_binding.h"
#include "app/view/queue_model.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {

TransferBinding::TransferBinding(TfrmPelicarta& window, QueueBinding& queue)
    : window_(window), queue_(queue) {
    WindowServices& s = window.services();
    run_ = std::make_unique<UploadRun>(
        RunServices{window.ui(), *this, *s.ftp, *s.http, *s.preparer, *s.paths, *s.random, window.clock()},
        window.settings(), window.SitePaths, queue.queue());
    if (s.newFtp) run_->setFtpFactory(s.newFtp);
    connect(window_.btnTransferir, &QPushButton::clicked, this,
            [this] { window_.guarded([this] { run_->TransferCommand(); }); });
    // Ctrl+Enter, from the main keyboard or the keypad, presses "Transferir"
    // whenever it is enabled.
    window_.btnTransferir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto* keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), window_.btnTransferir);
    connect(keypad, &QShortcut::activated, window_.btnTransferir, &QPushButton::animateClick);
    window_.btnTransferir->setToolTip(QStringLiteral("Enviar as fotos da lista (Ctrl+Enter)"));
    window_.cancelRun = [this] { run_->requestCancel(); };
    record_ = std::make_unique<RunRecord>(logPath(), [] {
        return fromQString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
    run_->setObserver(this);
    window_.statusBar()->setObjectName(QStringLiteral("barStatus"));
    connect(window_.mnuRegistro, &QAction::triggered, this, [this] { openLog(); });
    queue_.model().setErrorTextSource([this](std::int32_t id) { return record_->errorText(id); });
}

std::string TransferBinding::logPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    return pathFromQString(QDir(folder).filePath(QStringLiteral("transferencias.log")));
}

void TransferBinding::openLog() {
    const QString path = pathToQString(logPath());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        window_.statusBar()->showMessage(toQString("Nenhuma transfer\xEAncia registrada ainda."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        window_.statusBar()->showMessage(toQString("O registro est\xE1 em ") + path);
}

void TransferBinding::runStarted(std::int32_t total) {
    record_->runStarted(total);
    window_.statusBar()->clearMessage();
}

void TransferBinding::entryFinished(const EntryOutcome& outcome) { record_->entryFinished(outcome); }

void TransferBinding::runEnded(std::int32_t sent, std::int32_t failed) {
    record_->runEnded(sent, failed);
    std::string text = runSummaryText(sent, failed);
    if (!record_->writable()) text += " (o registro das transfer\xEAncias n\xE3o p\xF4" "de ser gravado)";
    window_.statusBar()->showMessage(toQString(text));
}

void TransferBinding::runNotice(const std::string& text) { window_.statusBar()->showMessage(toQString(text)); }

void TransferBinding::showProgress(int maximum) {
    window_.barProgress->setRange(0, std::max(0, maximum));
    window_.barProgress->setValue(0);
    window_.barProgress->show();
    window_.lblProgress->show();
}

void TransferBinding::setProgressPosition(int position) {
    window_.barProgress->setValue(std::clamp(position, 0, window_.barProgress->maximum()));
}

void TransferBinding::setProgressLabel(const std::string& text) {
    window_.lblProgress->setText(toQString(text));
    window_.lblProgress->adjustSize();
}

void TransferBinding::hideProgress() {
    window_.barProgress->hide();
    window_.lblProgress->hide();
}

int TransferBinding::textWidth(const std::string& text) { return queue_.view().textWidth(text); }

void TransferBinding::setStateColumnWidth(int width) { queue_.view().setEstadoWidth(width); }

void TransferBinding::percentChanged() { queue_.model().percentChanged(); }

void TransferBinding::setTransferEnabled(bool enabled) { window_.btnTransferir->setEnabled(enabled); }

void TransferBinding::setIncludeEnabled(bool enabled) { window_.actArqIncFoto->setEnabled(enabled); }

bool TransferBinding::gallerySelected() { return window_.gallery().catalogue().selectedIndex() >= 0; }

}  // namespace pelicarta
