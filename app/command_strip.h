#pragma once
// The left strip (pnlLeft): 121 wide, from under the top strip to the bottom,
// with a lowered inner bevel. The transfer, add, remove and clear buttons and
// the preview.
#include <QFrame>

class QPushButton;

namespace pelicarta {

class PreviewControls;

class CommandStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 121;
    explicit CommandStrip(QWidget* parent);

    QPushButton* btnTransferir;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    PreviewControls* preview;
    QPushButton* BitBtn1;
};

}  // namespace pelicarta
