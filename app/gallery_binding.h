#pragma once
// The gallery box and its label, following the gallery catalogue: the button
// "Baixar lista de Galerias" reloads it; a choice in the box runs the selection
// rule, which also switches "Incluir foto(s)...". While the list is on its way
// the pointer is busy and the window answers; a second click meanwhile is
// ignored, and closing the window ends the wait.
#include <QObject>

#include "gallery/gallery_catalogue.h"

namespace pelicarta {

class TfrmPelicarta;

class GalleryBinding : public QObject {
    Q_OBJECT
public:
    explicit GalleryBinding(TfrmPelicarta& window);

    GalleryCatalogue& catalogue() { return catalogue_; }
    // actGetListExecute.
    void actGetListExecute();

private:
    void rebuildBox();
    void applySelectionRule();

    TfrmPelicarta& window_;
    GalleryCatalogue catalogue_;
    bool loading_ = false;
};

}  // namespace pelicarta
