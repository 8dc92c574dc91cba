#pragma once
// The preview in the left strip: the text above the picture (lblInfo), the
// bevel (lvlThumbs) and the picture (imgThumb). Its contents belong to the
// queue view; this class only places the controls.
#include <QWidget>

class QFrame;
class QLabel;

namespace pelicarta {

class PreviewControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTop = 94;  // inside the left strip
    explicit PreviewControls(QWidget* parent);

    QLabel* lblInfo;
    QFrame* lvlThumbs;
    QLabel* imgThumb;
};

}  // namespace pelicarta
