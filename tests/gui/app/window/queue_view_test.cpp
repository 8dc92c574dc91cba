// The grid: its settings, the current row and the marks kept in step with the
// queue table both ways, and the Delete key.

#include <functional>
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/view/queue_model.h"
#include "app/window/queue_view.h"
#include "queue/photo_queue.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

// The queue runs over a fake UI and a fake host, and the model reads the queue's own table with a
// percent that is always 0. The view is shown at a fixed size so rows have on-screen rectangles
// that clicks can hit.
class QueueViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.gallery = 5;
        queue.table().open();
        model = std::make_unique<QueueModel>(queue.table(), [] { return std::uint8_t{0}; });
        view = std::make_unique<QueueView>(*model);
        view->resize(560, 300);
        view->show();
    }
    // The view goes before the model it shows, and both go while the queue and its table still
    // exist.
    void TearDown() override {
        view.reset();
        model.reset();
    }

    void addRows(int count) {
        for (int i = 0; i < count; ++i) queue.AddFile("/fotos/f" + std::to_string(i) + ".jpg", 5);
    }
    QTableView* grid() const { return view->grdArquivos(); }
    QItemSelectionModel* selection() const { return grid()->selectionModel(); }
    // Each row is selected from column 0 to column 2, so selectedRows() counts it as a whole row;
    // ClearAndSelect replaces any earlier selection.
    void selectRows(std::initializer_list<int> rows) {
        QItemSelection wanted;
        for (int row : rows) wanted.select(model->index(row, 0), model->index(row, 2));
        selection()->select(wanted, QItemSelectionModel::ClearAndSelect);
    }
    // Sorted because the selection model gives no order for its rows.
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : selection()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Marks are read from the table, not from the grid, so the tests can compare the two sides.
    std::vector<int> markedRows() const {
        std::vector<int> rows;
        for (int i = 0; i < queue.table().rowCount(); ++i)
            if (queue.table().marked(i)) rows.push_back(i);
        return rows;
    }

    test::FakeUi ui;
    test::FakeQueueHost host;
    // Declared after ui and host, so both exist when the queue is built from them.
    PhotoQueue queue{ui, host};
    std::unique_ptr<QueueModel> model;
    std::unique_ptr<QueueView> view;
};

TEST_F(QueueViewTest, GridLooksAndBehavesAsTheQueueGrid) {
    addRows(2);
    EXPECT_EQ(grid()->rowHeight(0), 18);
    EXPECT_EQ(grid()->horizontalHeader()->height(), 17);
    EXPECT_EQ(grid()->columnWidth(0), 360);
    EXPECT_EQ(grid()->columnWidth(1), 38);
    EXPECT_EQ(grid()->columnWidth(2), 123);
    EXPECT_EQ(grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(grid()->showGrid());
    EXPECT_TRUE(grid()->verticalHeader()->isVisible());
    EXPECT_EQ(grid()->font().pixelSize(), 11);
    const QString body = QFontInfo(grid()->font()).family();
    // Either family is accepted, since the font the platform actually gives may be a substitute.
    EXPECT_TRUE(body == QStringLiteral("Arial") || body == QStringLiteral("Liberation Sans"))
        << body.toStdString();
    EXPECT_EQ(view->barArquivo()->text(), QStringLiteral(" "));
    EXPECT_EQ(view->barArquivo()->height(), 20);
    EXPECT_EQ(view->barArquivo()->frameShadow(), QFrame::Sunken);
}

TEST_F(QueueViewTest, EstadoWidthAndTextWidthInTheBodyFont) {
    // The Estado width is column 2's width; the expected value is read back both from the view and
    // from the grid.
    view->setEstadoWidth(250);
    EXPECT_EQ(view->estadoWidth(), 250);
    EXPECT_EQ(grid()->columnWidth(2), 250);
    // Widths are measured in the grid's body font, so the longer text measures wider.
    const int shortText = view->textWidth("Erro: x");
    const int longText = view->textWidth("Erro: Sem conex\xE3o com o servidor.");
    EXPECT_GT(shortText, 0);
    EXPECT_GT(longText, shortText);
}

TEST_F(QueueViewTest, CurrentRowIsTheTablesCurrentRowBothWays) {
    addRows(3);
    EXPECT_EQ(selection()->currentIndex().row(), 2);  // appending makes the new row current
    queue.table().setCurrent(0);
    EXPECT_EQ(selection()->currentIndex().row(), 0);
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(queue.table().current(), 1);
    const QRect cell = grid()->visualRect(model->index(2, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(queue.table().current(), 2);
    // Removing the current last row makes the row that is now last current, and the grid follows.
    queue.table().remove(2);  // the new last row becomes current
    EXPECT_EQ(selection()->currentIndex().row(), 1);
    queue.table().close();
    queue.table().open();
    // After a close and a reopen there are no rows, so the grid has no current index.
    EXPECT_FALSE(selection()->currentIndex().isValid());
}

TEST_F(QueueViewTest, MarksFollowTheSelection) {
    addRows(5);
    selectRows({0, 2, 3});
    EXPECT_EQ(markedRows(), (std::vector<int>{0, 2, 3}));
    const QRect cell = grid()->visualRect(model->index(4, 0));
    // Ctrl+click adds row 4 to the marks and keeps the earlier ones.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    EXPECT_EQ(markedRows(), (std::vector<int>{0, 2, 3, 4}));
    selection()->clearSelection();
    EXPECT_TRUE(markedRows().empty());

    // A row removed by the table leaves the other marks on their rows.
    selectRows({1, 3});
    // Removing row 0 shifts the marks on rows 1 and 3 down to rows 0 and 2, and the selection
    // moves with them.
    queue.table().remove(0);
    EXPECT_EQ(markedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(selectedRows(), markedRows());

    queue.table().setMarked(1, true);
    // A mark set in the table is brought into the grid's selection by this call.
    view->syncSelectionFromMarks();
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2}));
}

// Marks are made on purpose: Ctrl or Shift with a click or a movement key.
// A plain click, drag or movement key moves the current row only.
TEST_F(QueueViewTest, OnlyCtrlOrShiftMarksRows) {
    addRows(5);
    grid()->setFocus();
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers,
                          grid()->visualRect(model->index(row, 0)).center());
    };
    // Steps run in order and each one starts from the state the step before left behind; a current
    // of -1 means the current row is not checked.
    struct Step {
        const char* gesture;
        std::function<void()> act;
        int current;
        std::vector<int> marked;
    };
    const Step steps[] = {
        {"plain click", [&] { click(1); }, 1, {}},
        {"plain Down", [&] { QTest::keyClick(grid(), Qt::Key_Down); }, 2, {}},
        {"plain Up", [&] { QTest::keyClick(grid(), Qt::Key_Up); }, 1, {}},
        {"plain drag",
         [&] {
             const QPoint from = grid()->visualRect(model->index(1, 0)).center();
             const QPoint to = grid()->visualRect(model->index(3, 0)).center();
             QTest::mousePress(grid()->viewport(), Qt::LeftButton, {}, from);
             // The move is built by hand so that it carries the held left button, which makes it a
             // drag and not a plain hover.
             QMouseEvent move(QEvent::MouseMove, to, grid()->viewport()->mapToGlobal(to),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(grid()->viewport(), &move);
             QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, {}, to);
         },
         -1,
         {}},
        {"Ctrl+click marks", [&] { click(0, Qt::ControlModifier); }, 0, {0}},
        {"Ctrl+click again unmarks", [&] { click(0, Qt::ControlModifier); }, 0, {}},
        {"Ctrl+click another", [&] { click(3, Qt::ControlModifier); }, 3, {3}},
        {"plain click keeps the marks", [&] { click(1); }, 1, {3}},
        {"Shift+Down marks from the current row",
         [&] { QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier); },
         2,
         {1, 2, 3}},
        {"plain Down keeps the marks",
         [&] { QTest::keyClick(grid(), Qt::Key_Down); },
         3,
         {1, 2, 3}},
        {"Ctrl+Down marks the row moved to",
         [&] { QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier); },
         4,
         {1, 2, 3, 4}},
    };
    for (const Step& step : steps) {
        step.act();
        if (step.current >= 0) {
            EXPECT_EQ(queue.table().current(), step.current) << step.gesture;
        }
        EXPECT_EQ(markedRows(), step.marked) << step.gesture;
        // After every gesture the grid's selection and the table's marks must be the same rows.
        EXPECT_EQ(selectedRows(), markedRows()) << step.gesture;
    }

    // Shift+click marks the range from the row clicked before.
    selection()->clearSelection();
    // The plain click sets the row the range starts from, so Shift+click on row 2 marks rows 0 to
    // 2.
    click(0);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(markedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(queue.table().current(), 2);
}

// Click a row and press Delete: nothing is marked, so the current row goes by
// the current-row path, and the row after it becomes current.
TEST_F(QueueViewTest, ClickAndDeleteRemovesTheCurrentRowOnly) {
    addRows(3);
    QAction remove;
    view->setRemoveAction(&remove);
    // The Delete key reaches the queue only through this action.
    QObject::connect(&remove, &QAction::triggered, [this] { queue.Remove(); });
    grid()->setFocus();
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      grid()->visualRect(model->index(1, 0)).center());
    // With no marks, Remove acts on the current row alone.
    ASSERT_EQ(queue.table().markedCount(), 0);
    // The fake UI answers Yes to the confirmation that Remove asks for.
    ui.answers = {MsgResult::Yes};
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_EQ(queue.table().rowCount(), 2);
    EXPECT_EQ(queue.table().row(0).Arquivo, "/fotos/f0.jpg");
    EXPECT_EQ(queue.table().row(1).Arquivo, "/fotos/f2.jpg");
    // Row f1 is removed, f2 moves up to index 1, and it becomes current in both the table and the
    // grid.
    EXPECT_EQ(queue.table().current(), 1);
    EXPECT_EQ(selection()->currentIndex().row(), 1);
    EXPECT_TRUE(markedRows().empty());
}

TEST_F(QueueViewTest, RemovingMarkedRowsKeepsGridAndTableInStep) {
    addRows(6);
    queue.table().setState(2, stDone, "");
    queue.table().setState(4, stError, "falhou");
    // Rows 1, 2, 4 and 5 are marked. The done row 2 is kept while the others go, and the row in
    // error at index 4 goes as well.
    selectRows({1, 2, 4, 5});
    ui.answers = {MsgResult::Yes};
    queue.Remove();
    ASSERT_EQ(queue.table().rowCount(), 3);  // 0, 2 (done) and 3 stay
    EXPECT_EQ(model->rowCount(), 3);
    // The done row, once at index 2, is now at index 1 and keeps its mark.
    EXPECT_EQ(queue.table().row(1).Estado, stDone);
    EXPECT_EQ(markedRows(), (std::vector<int>{1}));
    // Events are processed so the grid selects the marks that remain once more.
    QCoreApplication::processEvents();  // the grid selects the remaining marks again
    EXPECT_EQ(selectedRows(), markedRows());
    EXPECT_EQ(selection()->currentIndex().row(), queue.table().current());
}

// Delete triggers the action with no modifier or with only the keypad modifier, and only while the
// action is enabled; Backspace never triggers it.
TEST_F(QueueViewTest, DeleteKeyRunsRemoveOnlyAloneAndWhenEnabled) {
    addRows(1);
    QAction remove;
    view->setRemoveAction(&remove);
    QSignalSpy triggered(&remove, &QAction::triggered);
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        Qt::Key key;
        int runs;
    } cases[] = {
        {Qt::NoModifier, true, Qt::Key_Delete, 1},
        {Qt::KeypadModifier, true, Qt::Key_Delete, 1},
        {Qt::ShiftModifier, true, Qt::Key_Delete, 0},
        {Qt::ControlModifier, true, Qt::Key_Delete, 0},
        {Qt::AltModifier, true, Qt::Key_Delete, 0},
        {Qt::NoModifier, false, Qt::Key_Delete, 0},
        {Qt::NoModifier, true, Qt::Key_Backspace, 0},
    };
    grid()->setFocus();
    for (const auto& c : cases) {
        // Each case sets the action's state and clears the spy first, so the count covers only its
        // own key press.
        remove.setEnabled(c.enabled);
        triggered.clear();
        QTest::keyClick(grid(), c.key, c.modifiers);
        EXPECT_EQ(triggered.count(), c.runs) << c.modifiers.toInt() << " enabled " << c.enabled;
    }
}

}  // namespace
}  // namespace pelicarta
