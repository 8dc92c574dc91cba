#pragma once
// The upload run in the main window: the run's view (the progress strip, the
// state column's width, the percentage in the grid, the command states at the
// run's start and return) and the run's record: its summary in the status
// line, each photo's line in the log of the user's data folder, and the whole
// error texts that the grid's tooltips show.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/run_notifier.h"
#include "app/window_services.h"
#include "transfer/run_record.h"
#include "transfer/upload_run.h"

namespace pelicarta {

class CommandStates;
class ProgressStrip;
class QueueModel;
class QueueView;

class TransferBinding : public QObject, public RunView, public RunObserver {
    Q_OBJECT
public:
    // What the run shows and reads in the window.
    struct Pieces {
        ProgressStrip& progress;
        QueueView& grid;
        QueueModel& model;
        CommandStates& states;
        std::function<bool()> gallerySelected;
        std::function<void(const QString&)>
            showStatus;  // the window's status line; empty clears it
    };
    TransferBinding(Ui& ui, Clock& clock, WindowServices& services, Settings& settings,
                    const TSitePaths& sitePaths, PhotoQueue& queue, Pieces pieces);

    UploadRun& run() { return *run_; }

    // RunView.
    void showProgress(int maximum) override;
    void setProgressPosition(int position) override;
    void setProgressLabel(const std::string& text) override;
    void hideProgress() override;
    int textWidth(const std::string& text) override;
    void setStateColumnWidth(int width) override;
    void percentChanged() override;
    bool gallerySelected() override;

    // RunObserver.
    void runConfirmed() override;
    void runReturned() override;
    void runStarted(std::int32_t total) override;
    void runEnded(std::int32_t sent, std::int32_t failed) override;
    void runNotice(const std::string& text) override;

    const RunRecord& record() const { return *record_; }
    // The log of the runs, in the user's data folder.
    static std::string logPath();
    // The menu entry: the log in the desktop's text viewer.
    void openLog();

private:
    Pieces pieces_;
    std::unique_ptr<UploadRun> run_;
    std::unique_ptr<RunRecord> record_;
    // The end of a run, told where the desktop shows notifications.
    RunNotifier notifier_;
};

}  // namespace pelicarta
