/*
 * Ties an UploadRun to the main window. The constructor builds the run with this object as its
 * view, and a RunRecord that logs to logPath with a local timestamp. The record and this object
 * then both observe the run, and the grid model takes its full error texts from the record. The
 * RunView methods forward to the progress strip, the grid and the model. The RunObserver methods
 * switch command states at confirm and return and write the status line, and a run's end also goes
 * to the desktop notifier.
 */
#include "app/transfer_binding.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "app/view/queue_model.h"
#include "app/window/progress_strip.h"
#include "app/window/queue_view.h"
#include "platform/qt/qt_text.h"
#include "queue/command_states.h"

namespace pelicarta {

TransferBinding::TransferBinding(Ui& ui, Clock& clock, WindowServices& s, Settings& settings,
                                 const TSitePaths& sitePaths, PhotoQueue& queue, Pieces pieces)
    : pieces_(std::move(pieces)) {
    // The lambda captures s by reference, so s must outlive the run that calls newLink.
    run_ = std::make_unique<UploadRun>(RunServices{ui, *this, *s.loop, [&s] { return s.newLink(); },
                                                   *s.http, *s.preparer, *s.paths, *s.random,
                                                   clock},
                                       settings, sitePaths, queue);
    // Each record line is stamped with the local time as yyyy-MM-dd HH:mm:ss.
    record_ = std::make_unique<RunRecord>(logPath(), [] {
        return fromQString(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });
    // The record first: the window's summary says whether it could be written.
    run_->addObserver(record_.get());
    run_->addObserver(this);
    pieces_.model.setErrorTextSource([this](std::int32_t id) { return record_->errorText(id); });
}

std::string TransferBinding::logPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Empty when Qt finds no writable data folder; openLog then reports that nothing is recorded
    // yet.
    if (folder.isEmpty()) return {};
    return pathFromQString(QDir(folder).filePath(QStringLiteral("transferencias.log")));
}

void TransferBinding::openLog() {
    const QString path = pathToQString(logPath());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        pieces_.showStatus(toQString("Nenhuma transfer\xEAncia registrada ainda."));
        return;
    }
    // When the desktop cannot open the file, the status line shows its path instead.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        pieces_.showStatus(toQString("O registro est\xE1 em ") + path);
}

void TransferBinding::runConfirmed() { pieces_.states.runStarted(); }

void TransferBinding::runReturned() { pieces_.states.runReturned(gallerySelected()); }

void TransferBinding::runStarted(std::int32_t /*total*/) { pieces_.showStatus(QString()); }

void TransferBinding::runEnded(std::int32_t sent, std::int32_t failed) {
    std::string text = runSummaryText(sent, failed);
    // When the log could not be written, the summary gains a note saying so, after the counts.
    if (!record_->writable())
        text += " (o registro das transfer\xEAncias n\xE3o p\xF4"
                "de ser gravado)";
    pieces_.showStatus(toQString(text));
    notifier_.runEnded(sent, failed);
}

void TransferBinding::runNotice(const std::string& text) { pieces_.showStatus(toQString(text)); }

void TransferBinding::showProgress(int maximum) { pieces_.progress.showRun(maximum); }

void TransferBinding::setProgressPosition(int position) { pieces_.progress.setPosition(position); }

void TransferBinding::setProgressLabel(const std::string& text) {
    pieces_.progress.setCounter(text);
}

void TransferBinding::hideProgress() { pieces_.progress.hideRun(); }

int TransferBinding::textWidth(const std::string& text) { return pieces_.grid.textWidth(text); }

void TransferBinding::setStateColumnWidth(int width) { pieces_.grid.setEstadoWidth(width); }

void TransferBinding::percentChanged() { pieces_.model.percentChanged(); }

bool TransferBinding::gallerySelected() { return pieces_.gallerySelected(); }

}  // namespace pelicarta
