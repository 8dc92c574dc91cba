#pragma once
// The left strip (pnlLeft): 121 wide, from under the top strip to the bottom,
// with a lowered inner bevel. The transfer, add, remove and clear buttons; the
// queue's preview is placed on it by the queue view.
#include <QFrame>

class QPushButton;

namespace pelicarta {

class CommandStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 121;
    explicit CommandStrip(QWidget* parent);

    QPushButton* btnTransferir;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* BitBtn1;
};

}  // namespace pelicarta
