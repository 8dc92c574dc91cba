#pragma once
// The photo queue in the main window: the table and FPending (PhotoQueue), the
// grid and the preview that show them, and the commands that fill and empty
// them (the open-file dialog, drops, remove, clear, the Delete key).
#include <QCollator>
#include <QObject>
#include <memory>

#include "app/view/preview_panel.h"
#include "app/view/queue_model.h"
#include "app/view/queue_view.h"
#include "queue/photo_queue.h"

namespace pelicarta {

class TfrmPelicarta;

class QueueBinding : public QObject, public QueueHost {
    Q_OBJECT
public:
    // `parentOfGrid` receives the grid area; the preview goes on the window's
    // left strip.
    QueueBinding(TfrmPelicarta& window, QWidget* parentOfGrid);
    ~QueueBinding() override;

    PhotoQueue& queue() { return queue_; }
    QueueModel& model() { return *model_; }
    QueueView& view() { return *view_; }
    PreviewPanel& preview() { return *preview_; }

    // Opens the table: the first change signal sets the enabling rules.
    void open();

    void actArqIncFotoExecute();

    // QueueHost.
    std::optional<std::int32_t> selectedGallery() override;
    bool running() override;
    void showStatus(const std::string& text) override;
    int compareIgnoringCase(const std::string& a, const std::string& b) override;

private:
    TfrmPelicarta& window_;
    PhotoQueue queue_;
    QCollator collator_;
    // Views of the table: destroyed before it.
    std::unique_ptr<QueueModel> model_;
    QueueView* view_;
    std::unique_ptr<PreviewPanel> preview_;
};

}  // namespace pelicarta
