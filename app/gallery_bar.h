#pragma once
// The top strip (full width, 65 high): the gallery list button, the gallery
// box, the gallery code label, and the run's progress strip under them.
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace pelicarta {

class ProgressStrip;

class GalleryBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;
    explicit GalleryBar(QWidget* parent);

    // The resize rule for an outer window width.
    void layoutForOuterWidth(int outerWidth);

    QPushButton* btnAlbuns;
    QComboBox* cmbAlbuns;
    QLabel* lblCodigo;
    ProgressStrip* progress;
};

}  // namespace pelicarta
