#pragma once
// The gallery catalogue on the gallery bar: the button "Baixar lista de
// Galerias" reloads it; a choice in the box runs the selection rule, whose
// word on "Incluir foto(s)..." goes to the handler given to onSelectionRule.
// While the list is on its way the pointer is busy and the window answers; a
// second click meanwhile is ignored, and closing the window ends the wait.
#include <QObject>
#include <functional>
#include <string>

#include "gallery/gallery_catalogue.h"

class QAction;

namespace pelicarta {

class GalleryBar;

class GalleryBinding : public QObject {
    Q_OBJECT
public:
    struct Needs {
        Ui& ui;
        HttpClient& http;
        std::function<std::string()> listUrl;  // BaseSite + Galeria, read at each load
        std::function<bool()> closing;         // the window agreed to close
    };
    GalleryBinding(GalleryBar& bar, QAction* actGetList, Needs needs);

    GalleryCatalogue& catalogue() { return catalogue_; }
    // cmbAlbunsChange ran; the argument says whether a gallery is selected.
    void onSelectionRule(std::function<void(bool)> ruleRan);
    // actGetListExecute.
    void actGetListExecute();

private:
    GalleryBar& bar_;
    Needs needs_;
    GalleryCatalogue catalogue_;
    std::function<void(bool)> ruleRan_;
    bool loading_ = false;
};

}  // namespace pelicarta
