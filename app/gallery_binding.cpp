#include "app/gallery_binding.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "app/main_window.h"
#include "gallery/load_galleries.h"
#include "platform/errors.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {

GalleryBinding::GalleryBinding(TfrmPelicarta& window) : window_(window) {
    catalogue_.setListener([this](GalleryCatalogue::Change change) {
        if (change == GalleryCatalogue::Change::Entries)
            rebuildBox();
        else
            applySelectionRule();
    });
    connect(window_.actGetList, &QAction::triggered, this,
            [this] { window_.guarded([this] { actGetListExecute(); }); });
    // Every choice of the user runs the selection rule, also a choice of the
    // entry already selected (during a run it enables "Incluir foto(s)..."
    // again). The program's own changes of the box are made with its signals
    // blocked.
    connect(window_.cmbAlbuns, &QComboBox::activated, this, [this](int index) {
        window_.guarded([this, index] { catalogue_.select(index); });
    });
}

void GalleryBinding::actGetListExecute() {
    if (loading_) return;
    struct Loading {
        GalleryBinding& binding;
        Ui& ui;
        Loading(GalleryBinding& b, Ui& u) : binding(b), ui(u) {
            binding.loading_ = true;
            ui.setBusyCursor(true);
        }
        ~Loading() {
            ui.setBusyCursor(false);
            binding.loading_ = false;
        }
    } loading(*this, window_.ui());
    catalogue_.reload(*window_.services().http, window_.ui(),
                      galleryListUrl(window_.settings().Config, window_.SitePaths), [this] {
                          window_.ui().processEventsWhileWaiting();
                          if (window_.closing()) throw Abort{};
                      });
}

void GalleryBinding::rebuildBox() {
    const QSignalBlocker blocker(window_.cmbAlbuns);
    window_.cmbAlbuns->clear();
    for (const GalleryItem& item : catalogue_.items())
        window_.cmbAlbuns->addItem(toQString(item.text), item.code);
    window_.cmbAlbuns->setCurrentIndex(catalogue_.selectedIndex());
}

void GalleryBinding::applySelectionRule() {
    {
        const QSignalBlocker blocker(window_.cmbAlbuns);
        window_.cmbAlbuns->setCurrentIndex(catalogue_.selectedIndex());
    }
    window_.lblCodigo->setText(toQString(catalogue_.labelText()));
    window_.lblCodigo->adjustSize();
    window_.actArqIncFoto->setEnabled(catalogue_.includeEnabled());
}

}  // namespace pelicarta
