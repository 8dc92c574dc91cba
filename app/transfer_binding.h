#pragma once
// The upload run in the main window: the "Transferir" button, the progress
// bar and counter of the top strip, the state column's width, and the close
// question's way to stop a run.
#include <QObject>
#include <memory>

#include "transfer/upload_run.h"

namespace pelicarta {

class TfrmPelicarta;
class QueueBinding;

class TransferBinding : public QObject, public RunView {
    Q_OBJECT
public:
    TransferBinding(TfrmPelicarta& window, QueueBinding& queue);

    UploadRun& run() { return *run_; }

    // RunView.
    void showProgress(int maximum) override;
    void setProgressPosition(int position) override;
    void setProgressLabel(const std::string& text) override;
    void hideProgress() override;
    int textWidth(const std::string& text) override;
    void setStateColumnWidth(int width) override;
    void percentChanged() override;
    void setTransferEnabled(bool enabled) override;
    void setIncludeEnabled(bool enabled) override;
    bool gallerySelected() override;

private:
    TfrmPelicarta& window_;
    QueueBinding& queue_;
    std::unique_ptr<UploadRun> run_;
};

}  // namespace pelicarta
