#pragma once
// The grid's model over the queue table memArquivos. It keeps no copy of the
// rows and forwards the table's notifications one to one: a row inserted,
// removed or changed gives one rowsInserted, rowsRemoved or dataChanged;
// closing the table a reset. The table's "about to" notifications open Qt's
// begin/end brackets; the row count the views see changes only inside them.
//
// The first row removed in a busy pass (the removal of the marked rows) is
// forwarded as a reset instead: thousands of scattered marks leave Qt's table
// of persistent indexes so large that every single removal after it would
// walk it, seconds in all; a reset starts it afresh. Views select the marked
// rows again after a reset.
//
// While a notification is being forwarded (forwarding() is true), views must
// not write back into the table: Qt moves its selection and current index on
// its own then.
#include <cstdint>
#include <functional>
#include <string>

#include <QAbstractTableModel>

#include "queue/queue_table.h"

namespace pelicarta {

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ArquivoColumn = 0, GaleriaColumn = 1, EstadoColumn = 2, ColumnCount = 3 };

    // `percent` reads FPercent when a row being sent is drawn.
    QueueModel(QueueTable& table, std::function<std::uint8_t()> percent, QObject* parent = nullptr);
    // The same, each row being sent with a percentage of its own (by its Id):
    // several rows are sent at once when a run has several FTP sessions.
    QueueModel(QueueTable& table, std::function<std::uint8_t(std::int32_t id)> percentOf,
               QObject* parent = nullptr);
    ~QueueModel() override;

    QueueTable& table() { return table_; }
    bool forwarding() const { return forwarding_ > 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The whole text of a row's last error (by Id; empty when not known): the
    // state cell of a row in error shows it as its tooltip, where Msg is cut.
    void setErrorTextSource(std::function<std::string(std::int32_t id)> source) {
        errorText_ = std::move(source);
    }

    // FPercent changed: repaint the Estado cells of the rows being sent.
    void percentChanged();
    // The indicator column shows the current and the marked rows.
    void indicatorsChanged(int first, int last);

Q_SIGNALS:
    // The table moved its cursor (-1: no row).
    void tableCurrentChanged(int row);

private:
    // The table's notifications, kept apart from the model's own signal names.
    class Observer : public QueueTableObserver {
    public:
        explicit Observer(QueueModel& model) : model_(model) {}
        void tableAboutToReset() override { model_.tableAboutToReset(); }
        void tableReset() override { model_.tableReset(); }
        void rowAboutToBeInserted(int index) override { model_.rowAboutToBeInserted(index); }
        void rowInserted(int index) override { model_.rowInserted(index); }
        void rowAboutToBeRemoved(int index) override { model_.rowAboutToBeRemoved(index); }
        void rowRemoved(int index) override { model_.rowRemoved(index); }
        void rowChanged(int index) override { model_.rowChanged(index); }
        void currentChanged(int index) override { model_.currentChanged(index); }

    private:
        QueueModel& model_;
    };

    void tableAboutToReset();
    void tableReset();
    void rowAboutToBeInserted(int index);
    void rowInserted(int index);
    void rowAboutToBeRemoved(int index);
    void rowRemoved(int index);
    void rowChanged(int index);
    void currentChanged(int index);

    int tableRows() const;
    QVariant toolTip(const QModelIndex& index) const;

    QueueTable& table_;
    Observer observer_{*this};
    std::function<std::uint8_t(std::int32_t)> percent_;
    std::function<std::string(std::int32_t)> errorText_;
    int rows_ = 0;
    int forwarding_ = 0;
    enum class Bracket { None, Reset, Insert, Remove, BusyRemove } open_ = Bracket::None;
    bool busyPassReset_ = false;  // this busy pass already had its reset
    int indicated_ = -1;          // the row whose indicator shows it as current
};

}  // namespace pelicarta
