#pragma once
// The photo queue in the main window: the table and FPending (PhotoQueue), the
// grid model that shows them, and the commands that fill and empty them (the
// open-file dialog, drops, remove, clear). The grid and the preview are pieces
// of the window that follow the table.
#include <QCollator>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/view/queue_model.h"
#include "queue/photo_queue.h"

class QAction;
class QWidget;

namespace pelicarta {

class QueueBinding : public QObject, public QueueHost {
    Q_OBJECT
public:
    struct Needs {
        Ui& ui;
        QWidget* dialogOwner;  // of the open-file dialog
        std::function<std::optional<std::int32_t>()> selectedGallery;
        std::function<bool()> running;                         // FRunning
        std::function<std::uint8_t(std::int32_t id)> percent;  // FPercent of a row being sent
    };
    explicit QueueBinding(Needs needs);
    ~QueueBinding() override;

    PhotoQueue& queue() { return queue_; }
    QueueModel& model() { return *model_; }

    // actArqIncFoto, actArqRemover and actArqClearList run the queue's commands.
    void bindCommands(QAction* actArqIncFoto, QAction* actArqRemover, QAction* actArqClearList);
    // Opens the table: the first change signal sets the enabling rules.
    void open();

    void actArqIncFotoExecute();

    // QueueHost.
    std::optional<std::int32_t> selectedGallery() override;
    bool running() override;
    int compareIgnoringCase(const std::string& a, const std::string& b) override;

private:
    Needs needs_;
    PhotoQueue queue_;
    QCollator collator_;
    // The model of the table: destroyed before it.
    std::unique_ptr<QueueModel> model_;
};

}  // namespace pelicarta
