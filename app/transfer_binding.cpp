#include "app/transfer_binding.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/gallery_binding.h"
#include "app/main_window.h"
#include "app/queue_binding.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {

TransferBinding::TransferBinding(TfrmPelicarta& window, QueueBinding& queue)
    : window_(window), queue_(queue) {
    WindowServices& s = window.services();
    run_ = std::make_unique<UploadRun>(
        RunServices{window.ui(), *this, *s.ftp, *s.http, *s.preparer, *s.paths, *s.random, window.clock()},
        window.settings(), window.SitePaths, queue.queue());
    connect(window_.btnTransferir, &QPushButton::clicked, this,
            [this] { window_.guarded([this] { run_->TransferCommand(); }); });
    window_.cancelRun = [this] { run_->requestCancel(); };
}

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
