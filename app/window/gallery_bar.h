#pragma once
// The top strip (pnlTop, full width, 65 high): the gallery list button
// btnAlbuns, the gallery box cmbAlbuns and the gallery code label lblCodigo.
// The run's progress strip stands in the same area but is a piece of its own.
//
// The bar shows what it is told; the user's choice in the box goes to the
// handler given to onChosen (every choice, also of the entry already
// selected). What the program sets in the box raises no choice.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_item.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace pelicarta {

class GalleryBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;
    explicit GalleryBar(QWidget* parent);

    // btnAlbuns shows and runs actGetList.
    void bindListAction(QAction* actGetList);
    void onChosen(std::function<void(int index)> chosen);

    // The box's entries and selection (-1: none).
    void showEntries(const std::vector<GalleryItem>& items, int selected);
    void showSelection(int selected, const std::string& codeText);

    // The resize rule for an outer window width.
    void layoutForOuterWidth(int outerWidth);

private:
    QPushButton* btnAlbuns_;
    QComboBox* cmbAlbuns_;
    QLabel* lblCodigo_;
    std::function<void(int)> chosen_;
};

}  // namespace pelicarta
