// The grid model over a real queue table, watched by QAbstractItemModelTester.
#include <map>
#include <memory>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/view/queue_model.h"

namespace pelicarta {
namespace {

class QueueModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.open();
        // The percent source takes no argument, so every row being sent shows the same value, read
        // from the fixture's percent each time a cell is drawn.
        model = std::make_unique<QueueModel>(table, [this] { return percent; });
        // In Fatal mode the tester aborts the test at the first breach of the item-model contract
        // found after any signal the model sends.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Ids count up from 1 in the order rows are added, so the first three rows get Ids 1, 2 and 3,
    // which the per-row percentage test relies on.
    void add(const std::string& path, std::int32_t galeria = 12, std::int16_t estado = stWaiting) {
        QueueRow row;
        row.Id = ++lastId;
        row.Arquivo = path;
        row.Galeria = galeria;
        row.Estado = estado;
        table.append(row);
    }

    // Converts whatever the model returns to a string, so an Estado cell in EditRole comes back as
    // its state number written out.
    QString text(int row, int column, int role = Qt::DisplayRole) const {
        return model->data(model->index(row, column), role).toString();
    }

    // The table is declared before the model and the tester, so it is destroyed after both of them
    // and outlives everything that watches it.
    QueueTable table;
    // The model reads this only when a state cell is drawn; changing it sends no signal.
    std::uint8_t percent = 0;
    std::int32_t lastId = 0;
    std::unique_ptr<QueueModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(QueueModelTest, ShowsTheThreeColumnsOfEachRow) {
    add("/fotos/praia.jpg", 7);
    add("/fotos/Cora\xC3\xA7\xC3\xA3o.gif", -3);  // a UTF-8 file name as the OS gives it
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Arquivo"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Galeria"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Estado"));

    // DisplayRole shows only the part of the path after the last slash, while EditRole keeps the
    // whole path.
    EXPECT_EQ(text(0, 0), QStringLiteral("praia.jpg"));
    EXPECT_EQ(text(0, 0, Qt::EditRole), QStringLiteral("/fotos/praia.jpg"));
    EXPECT_EQ(text(1, 0), QString::fromUtf8("Cora\xC3\xA7\xC3\xA3o.gif"));
    // A negative gallery number is shown as it is, sign included.
    EXPECT_EQ(text(1, 1), QStringLiteral("-3"));
    EXPECT_EQ(text(0, 2), QStringLiteral("Aguardando..."));
    // EditRole of the Estado column gives the state number, here 0 for a waiting row.
    EXPECT_EQ(text(0, 2, Qt::EditRole), QStringLiteral("0"));

    // The mask keeps only the horizontal bits, since the role may also carry a vertical alignment.
    const auto alignment = [&](int column) {
        return model->data(model->index(0, column), Qt::TextAlignmentRole).toInt() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    EXPECT_EQ(alignment(1), Qt::AlignRight);
    EXPECT_EQ(alignment(2), Qt::AlignLeft);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
}

// Texts are built on each data() call, so state changes and a new percent show up without the test
// asking the model to refresh anything.
TEST_F(QueueModelTest, StateTextsAreFormedWhenDrawn) {
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    table.setState(0, stTransferring, "");
    table.setState(1, stError, "Sem conex\xE3o.");
    // State 7 is not one of the named states, so it is shown as the generic text followed by its
    // number.
    table.setState(2, 7, "");
    percent = 37;
    EXPECT_EQ(text(0, 2), QStringLiteral("Transferindo... (37%)"));
    EXPECT_EQ(text(1, 2), QString::fromUtf8("Erro: Sem conex\xC3\xA3o."));
    EXPECT_EQ(text(2, 2), QStringLiteral("Outro - 7"));
    table.setState(2, stDone, "");
    EXPECT_EQ(text(2, 2), QString::fromUtf8("Conclu\xC3\xAD"
                                            "do"));
    // A row with no state at all shows an empty cell.
    table.setState(2, std::nullopt, "");
    EXPECT_EQ(text(2, 2), QString());
    // Only the fixture value changes here, and the next read already shows 38.
    percent = 38;
    EXPECT_EQ(text(0, 2), QStringLiteral("Transferindo... (38%)"));
}

TEST_F(QueueModelTest, RowsSentAtOnceShowEachItsOwnPercentage) {
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    // Ids 1 to 3 are the three rows added above; operator[] gives 0 for any other Id.
    std::map<std::int32_t, std::uint8_t> byId{{1, 20}, {2, 75}, {3, 99}};
    // This constructor takes a source that receives the row's Id, so each row being sent can show
    // its own percentage.
    QueueModel byRow(table, [&byId](std::int32_t id) { return byId[id]; });
    QAbstractItemModelTester byRowTester(&byRow,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.setState(0, stTransferring, "");
    table.setState(1, stTransferring, "");
    table.setState(2, stDone, "");
    const auto estado = [&byRow](int row) {
        return byRow.data(byRow.index(row, QueueModel::EstadoColumn)).toString();
    };
    EXPECT_EQ(estado(0), QStringLiteral("Transferindo... (20%)"));
    EXPECT_EQ(estado(1), QStringLiteral("Transferindo... (75%)"));
    // Row 2 is done, so it shows no percentage even though its Id has 99 in the map.
    EXPECT_EQ(estado(2), QString::fromUtf8("Conclu\xC3\xAD"
                                           "do"))
        << "a row not being sent shows no percentage";
    // Changing the map entry for Id 1 changes only row 0's text; row 1 keeps its 75.
    byId[1] = 21;
    EXPECT_EQ(estado(0), QStringLiteral("Transferindo... (21%)"));
    EXPECT_EQ(estado(1), QStringLiteral("Transferindo... (75%)"));
}

TEST_F(QueueModelTest, OneRowChangedGivesOneDataChanged) {
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    table.setState(1, stError, "falhou");
    ASSERT_EQ(changed.count(), 1);
    // The single signal spans the whole row, from column 0 to column 2.
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(1, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model->index(1, 2));
}

TEST_F(QueueModelTest, InsertsRemovalsAndResetsAreForwarded) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    EXPECT_EQ(inserted.count(), 3);
    table.remove(1);
    ASSERT_EQ(removed.count(), 1);
    // The second argument of rowsRemoved is the first removed row, here 1.
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(text(1, 0), QStringLiteral("c.jpg"));

    // Closing the table is forwarded as a reset that leaves no rows, and reopening it does not
    // bring back the old rows.
    table.close();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 0);
    table.open();
    EXPECT_EQ(model->rowCount(), 0);
    add("/d.jpg");
    EXPECT_EQ(model->rowCount(), 1);
}

// Within a busy pass, the first removal is sent as a reset and the later ones as rowsRemoved. Rows
// f0 to f4 lose 3, then 1, then 0, which leaves f2 and f4.
TEST_F(QueueModelTest, BusyRemovalPassStartsWithOneResetThenForwardsRemovals) {
    for (int i = 0; i < 5; ++i) add("/f" + std::to_string(i) + ".jpg");
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    table.setBusy(true);
    table.remove(3);
    table.remove(1);
    table.remove(0);
    table.setBusy(false);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(removed.count(), 2);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(text(0, 0), QStringLiteral("f2.jpg"));
    EXPECT_EQ(text(1, 0), QStringLiteral("f4.jpg"));
    table.remove(0);  // outside the pass: a plain removal again
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(removed.count(), 3);

    // After the events are processed, a second busy pass again begins with a reset, so the reset
    // count goes from 1 to 2.
    QCoreApplication::processEvents();  // a later pass starts with its own reset
    table.setBusy(true);
    table.remove(0);
    table.setBusy(false);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(QueueModelTest, PercentChangeRepaintsOnlyRowsBeingSent) {
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    table.setState(1, stTransferring, "");
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Only row 1 is being sent, so one dataChanged is expected, for its Estado cell alone.
    model->percentChanged();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(1, QueueModel::EstadoColumn));
}

// The vertical header shows one mark for the current row, which is the last row added (row 2), and
// a different mark for marked rows; row 1 is neither, so its header is empty.
TEST_F(QueueModelTest, IndicatorMarksTheCurrentAndTheMarkedRows) {
    add("/a.jpg");
    add("/b.jpg");
    add("/c.jpg");
    table.setMarked(0, true);
    const auto indicator = [&](int row) { return model->headerData(row, Qt::Vertical).toString(); };
    EXPECT_FALSE(indicator(2).isEmpty());
    EXPECT_FALSE(indicator(0).isEmpty());
    EXPECT_TRUE(indicator(1).isEmpty());
    EXPECT_NE(indicator(2), indicator(0));
    QSignalSpy header(model.get(), &QAbstractItemModel::headerDataChanged);
    table.setCurrent(1);
    // Moving the current row updates the header of the row it leaves and of the row it moves to.
    EXPECT_EQ(header.count(), 2);  // the old and the new current row
    // The current row's header is this single character.
    EXPECT_EQ(indicator(1), QString(QChar(0x25B8)));
}

}  // namespace
}  // namespace pelicarta

namespace pelicarta {
namespace {

TEST_F(QueueModelTest, TheStateCellOfARowInErrorShowsTheWholeTextAsItsTooltip) {
    const std::string whole = std::string(120, 'a') + " (550 Permission denied.)";
    std::map<std::int32_t, std::string> texts;
    model->setErrorTextSource(
        [&](std::int32_t id) { return texts.count(id) ? texts[id] : std::string(); });
    add("/fotos/a.jpg");
    add("/fotos/b.jpg");
    add("/fotos/c.jpg");
    table.setState(0, stError, whole);  // Msg keeps 100 characters
    texts[table.row(0).Id] = whole;
    table.setState(1, stError, "Sem conex\xE3o.");
    table.setState(2, stError, "novo erro");
    // The stored text does not match this row's own message, so the tooltip uses the row's message
    // instead of it.
    texts[table.row(2).Id] = "erro antigo";  // of an earlier attempt: not this row's text

    // The cell shows 6 characters for the "Erro: " prefix plus the 100 characters kept in Msg,
    // while the tooltip gets the whole text from the source.
    EXPECT_EQ(text(0, 2).size(), 6 + 100);
    EXPECT_EQ(text(0, 2, Qt::ToolTipRole), QString::fromStdString("<p>Erro: " + whole + "</p>"));
    EXPECT_EQ(text(1, 2, Qt::ToolTipRole), QString::fromUtf8("<p>Erro: Sem conexão.</p>"));
    EXPECT_EQ(text(2, 2, Qt::ToolTipRole), QStringLiteral("<p>Erro: novo erro</p>"));
    // Only the state cell of a row in error has a tooltip; the file cell has none.
    EXPECT_TRUE(text(0, 0, Qt::ToolTipRole).isEmpty());
    table.setState(0, stDone, "");
    // Once the row is done, its state cell has no tooltip either.
    EXPECT_TRUE(text(0, 2, Qt::ToolTipRole).isEmpty());
}

}  // namespace
}  // namespace pelicarta
