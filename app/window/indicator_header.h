#pragma once
// The grid's indicator column: a vertical header of fixed width. Qt's own
// header measures its sections again after every inserted or removed row to
// find its width; with thousands of rows added one by one that measuring would
// cost more than everything else, and the width never changes here.
#include <QHeaderView>

namespace pelicarta {

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    explicit IndicatorHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

}  // namespace pelicarta
