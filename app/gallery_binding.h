#pragma once
// The gallery catalogue on the gallery bar: the button "Baixar lista de
// Galerias" reloads it; a choice in the box runs the selection rule, whose
// word on "Incluir foto(s)..." goes to the handler given to onSelectionRule.
// The list comes on the HTTP client's event loop: while it is on its way the
// pointer is busy and the window answers as always; a second click meanwhile
// is ignored. cancelLoad() (the window closing) ends the wait without a word.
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
    };
    GalleryBinding(GalleryBar& bar, QAction* actGetList, Needs needs);
    ~GalleryBinding() override;

    GalleryCatalogue& catalogue() { return catalogue_; }
    // cmbAlbunsChange ran; the argument says whether a gallery is selected.
    void onSelectionRule(std::function<void(bool)> ruleRan);
    // actGetListExecute: starts the load and returns; the failure, if any,
    // reaches the application's error box once the load has ended.
    void actGetListExecute();
    bool loading() const { return loading_; }
    // Ends a load under way: the busy pointer goes, no box comes.
    void cancelLoad();

private:
    void loadEnded();

    GalleryBar& bar_;
    Needs needs_;
    GalleryCatalogue catalogue_;
    std::function<void(bool)> ruleRan_;
    bool loading_ = false;
};

}  // namespace pelicarta
