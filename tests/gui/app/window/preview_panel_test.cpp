// The preview and the change handler: what is shown for each kind of row, and
// that pictures are decoded once per row shown. The enabling rules that run on
// the same signal are tested with CommandStates.
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/window/preview_panel.h"
#include "queue/enabling_rules.h"
#include "tests/gui/app/window/test_images.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pnlLeft = std::make_unique<QWidget>();
        pnlLeft->resize(121, 400);
        bar = std::make_unique<QLabel>(QStringLiteral(" "));
        panel = std::make_unique<PreviewPanel>(table, pnlLeft.get(), bar.get());
        table.open();
    }
    void TearDown() override { panel.reset(); }

    void add(const std::string& path, std::int16_t estado = stWaiting) {
        QueueRow row;
        row.Id = ++lastId;
        row.Arquivo = path;
        row.Estado = estado;
        table.append(row);
    }
    // The pending events handled, and the picture decoded on the side shown.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        panel->waitForPicture();
    }
    QString info() const { return panel->lblInfo()->text(); }
    QSize drawn() const { return panel->imgThumb()->pixmap().size(); }
    void expectCleared() const {
        EXPECT_TRUE(panel->imgThumb()->pixmap().isNull());
        EXPECT_EQ(info(), QStringLiteral(" "));
        EXPECT_EQ(bar->text(), QStringLiteral(" "));
    }

    test::TempDir dir;
    QueueTable table;
    std::unique_ptr<QWidget> pnlLeft;
    std::unique_ptr<QLabel> bar;
    std::unique_ptr<PreviewPanel> panel;
    std::int32_t lastId = 0;
};

TEST_F(PreviewPanelTest, WidgetsSitOnTheLeftStrip) {
    EXPECT_EQ(panel->lblInfo()->parentWidget(), pnlLeft.get());
    EXPECT_EQ(panel->lblInfo()->geometry(), QRect(8, 94, 103, 30));
    EXPECT_EQ(panel->lblInfo()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(panel->lvlThumbs()->geometry(), QRect(7, 124, 108, 108));
    EXPECT_EQ(panel->imgThumb()->geometry(), QRect(8, 126, 105, 105));
    EXPECT_EQ(panel->imgThumb()->alignment(), Qt::AlignCenter);
    expectCleared();
}

TEST_F(PreviewPanelTest, JpegShowsSizesPathAndAScaledPicture) {
    const std::string path = dir.file("praia.jpg");
    test::writePicture(path, 800, 600, "JPG", 153600);
    add(path);
    settle();
    EXPECT_EQ(info(), QStringLiteral("800 x 600\n150 Kb"));
    EXPECT_EQ(bar->text(), QString::fromStdString(path));
    EXPECT_EQ(drawn(), QSize(105, 78));
    EXPECT_EQ(panel->decodeCount(), 1);
}

TEST_F(PreviewPanelTest, PicturesAreNeverEnlargedAndTallOnesFitTheHeight) {
    const struct {
        const char* name;
        int w, h;
        const char* format;
        QSize drawn;
    } cases[] = {
        {"small.gif", 50, 40, "GIF", {50, 40}},
        {"tall.jpg", 300, 600, "JPG", {52, 105}},
        {"box.jpg", 105, 105, "JPG", {105, 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writePicture(dir.file(c.name), c.w, c.h, c.format);
        add(dir.file(c.name));
        settle();
        EXPECT_EQ(drawn(), c.drawn);
        EXPECT_TRUE(info().startsWith(QStringLiteral("%1 x %2\n").arg(c.w).arg(c.h)))
            << info().toStdString();
    }
}

TEST_F(PreviewPanelTest, MissingFolderAndUndecodableFilesClearThePreviewSilently) {
    const std::string good = dir.file("a.jpg");
    test::writePicture(good, 200, 100, "JPG");
    add(good);
    settle();
    ASSERT_FALSE(panel->imgThumb()->pixmap().isNull());

    std::filesystem::remove(good);  // deleted after it was queued
    table.refresh();
    settle();
    expectCleared();

    std::filesystem::create_directory(dir.file("pasta.jpg"));
    add(dir.file("pasta.jpg"));
    settle();
    expectCleared();

    add("");
    settle();
    expectCleared();
    EXPECT_EQ(panel->decodeCount(), 1);

    dir.write("broken.jpg", "\xFF\xD8\xFF\xE0 not really a picture");
    add(dir.file("broken.jpg"));
    settle();
    expectCleared();
    EXPECT_EQ(panel->decodeCount(), 2);
    table.refresh();  // the same broken file is not decoded again
    settle();
    EXPECT_EQ(panel->decodeCount(), 2);
    EXPECT_TRUE(removeEnabled(table));  // the row can still be removed
}

TEST_F(PreviewPanelTest, BusyTableClearsAtOnceAndStaysClearedUntilTheNextChange) {
    const std::string path = dir.file("a.jpg");
    test::writePicture(path, 200, 100, "JPG");
    add(path);
    add(path);
    settle();
    ASSERT_FALSE(panel->imgThumb()->pixmap().isNull());
    table.setBusy(true);
    table.setCurrent(0);
    expectCleared();
    settle();
    expectCleared();
    table.setBusy(false);
    settle();
    expectCleared();  // no change signal since the flag went down
    table.refresh();
    settle();
    EXPECT_EQ(drawn(), QSize(105, 52));
    EXPECT_EQ(bar->text(), QString::fromStdString(path));
}

TEST_F(PreviewPanelTest, ManyAddsDecodeOncePerRowShown) {
    for (int i = 0; i < 3; ++i)
        test::writePicture(dir.file("f" + std::to_string(i) + ".jpg"), 120, 90, "JPG");
    for (int i = 0; i < 1000; ++i) add(dir.file("f" + std::to_string(i % 3) + ".jpg"));
    EXPECT_EQ(panel->decodeCount(), 0);  // nothing decoded inside the adds
    settle();
    EXPECT_EQ(panel->decodeCount(), 1);
    EXPECT_EQ(bar->text(), QString::fromStdString(dir.file("f0.jpg")));  // row 999 is current

    for (int i = 0; i < 5; ++i) table.setState(999, static_cast<std::int16_t>(i % 2), "");
    table.refresh();
    settle();
    EXPECT_EQ(panel->decodeCount(), 1);  // same row, same file

    table.setCurrent(1);
    settle();
    EXPECT_EQ(panel->decodeCount(), 2);
    test::writePicture(dir.file("f1.jpg"), 60, 45, "JPG");  // the file changed on disk
    table.refresh();
    settle();
    EXPECT_EQ(panel->decodeCount(), 3);
    EXPECT_EQ(info().left(8), QStringLiteral("60 x 45\n"));
}

}  // namespace
}  // namespace pelicarta
