#pragma once
// The grid area (pnlGrid): the rest of the client area, without bevel. The
// queue grid fills it above the file line, which runs along its bottom.
#include <QWidget>

class QLabel;
class QTableView;

namespace pelicarta {

class QueueArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFileLineHeight = 20;
    explicit QueueArea(QWidget* parent);

    QTableView* grdArquivos;
    QLabel* barArquivo;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace pelicarta
