// The preview and the change handler: what is shown for each kind of row,
// that pictures are decoded once per row shown, upright, and from the run's
// prepared picture when it will do. The enabling rules that run on the same
// signal are tested with CommandStates.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/window/preview_panel.h"
#include "queue/enabling_rules.h"
#include "tests/gui/app/window/test_images.h"
#include "tests/support/temp_dir.h"
#include "transfer/prepared_pictures.h"

namespace pelicarta {
namespace {

class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pnlLeft = std::make_unique<QWidget>();
        pnlLeft->resize(121, 400);
        bar = std::make_unique<QLabel>(QStringLiteral(" "));
        panel = std::make_unique<PreviewPanel>(table, pnlLeft.get(), bar.get());
        panel->setPreparedPictures(&prepared);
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
    // The colour shown at a point given in fractions of the picture drawn.
    QRgb shownAt(double x, double y) const {
        const QImage image = panel->imgThumb()->pixmap().toImage();
        return image.pixel(static_cast<int>(x * (image.width() - 1)),
                           static_cast<int>(y * (image.height() - 1)));
    }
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
    PreparedPictures prepared;
    std::int32_t lastId = 0;
};

// Within the loss of a JPEG.
bool nearColour(QRgb shown, unsigned rgb) {
    const auto close = [](int a, int b) { return a - b < 48 && b - a < 48; };
    return close(qRed(shown), static_cast<int>(rgb >> 16)) &&
           close(qGreen(shown), static_cast<int>((rgb >> 8) & 0xFF)) &&
           close(qBlue(shown), static_cast<int>(rgb & 0xFF));
}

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

// A row whose prepared thumbnail, or else prepared photo, is at least as large
// as the picture drawn for its source shows that picture; in every other case
// the source. The size text is always the source's. Source green, thumbnail
// red, photo blue.
TEST_F(PreviewPanelTest, APreparedPictureLargeEnoughIsShownInsteadOfTheSource) {
    constexpr unsigned kSource = 0x00C000, kThumb = 0xE00000, kPhoto = 0x0000E0;
    enum Publish { kThisRow, kOtherRow, kOtherSource };
    const struct {
        const char* name;
        QSize thumb;  // empty: no file; (-1, -1): a damaged file
        QSize photo;
        Publish publish;
        unsigned shown;
    } cases[] = {
        {"the thumbnail", {141, 106}, {500, 375}, kThisRow, kThumb},
        {"the thumbnail of the drawn size", {105, 78}, {500, 375}, kThisRow, kThumb},
        {"the photo when the thumbnail is smaller", {80, 60}, {500, 375}, kThisRow, kPhoto},
        {"the source when both are smaller", {80, 60}, {104, 78}, kThisRow, kSource},
        {"the source when both are gone", {}, {}, kThisRow, kSource},
        {"the source when the thumbnail is damaged", {-1, -1}, {}, kThisRow, kSource},
        {"the source when another row's are published", {141, 106}, {500, 375}, kOtherRow, kSource},
        {"the source when they were made from another file",
         {141, 106},
         {500, 375},
         kOtherSource,
         kSource},
    };
    int fromPrepared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = dir.file(c.name);
        const std::string source = stem + ".jpg";
        test::writeSolidPicture(source, 800, 600, "JPG", kSource, 153600);
        const PreparedPicture picture{c.publish == kOtherSource ? stem + "-other.jpg" : source,
                                      stem + "-foto", stem + "-miniatura"};
        if (c.thumb.width() > 0)
            test::writeSolidPicture(picture.thumb, c.thumb.width(), c.thumb.height(), "JPG",
                                    kThumb);
        else if (c.thumb.width() < 0)
            dir.write(c.name + std::string("-miniatura"), "\xFF\xD8\xFF\xE0 damaged");
        if (c.photo.width() > 0)
            test::writeSolidPicture(picture.photo, c.photo.width(), c.photo.height(), "JPG",
                                    kPhoto);
        add(source);
        prepared.publish(c.publish == kOtherRow ? lastId + 100 : lastId, picture);
        settle();
        EXPECT_EQ(drawn(), QSize(105, 78));
        EXPECT_EQ(info(), QStringLiteral("800 x 600\n150 Kb"));
        EXPECT_EQ(bar->text(), QString::fromStdString(source));
        EXPECT_TRUE(nearColour(shownAt(0.5, 0.5), c.shown)) << std::hex << shownAt(0.5, 0.5);
        if (c.shown != kSource) ++fromPrepared;
        EXPECT_EQ(panel->preparedCount(), fromPrepared);
    }
}

// Qt's painting hands parts of its larger fills to the global thread pool and
// waits for them: the decodes, which lower their thread's priority, run on a
// thread of their own, and every thread of the global pool keeps the
// priority of the window's thread.
TEST_F(PreviewPanelTest, DecodesLeaveTheGlobalPoolToThePainting) {
    for (int i = 0; i < 3; ++i) {
        test::writePicture(dir.file("p" + std::to_string(i) + ".jpg"), 400, 300, "JPG");
        add(dir.file("p" + std::to_string(i) + ".jpg"));
        settle();
    }
    ASSERT_EQ(panel->decodeCount(), 3);
    // One task on every thread the pool may have, each held until all run.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    std::vector<int> niceValues;
    for (int i = 0; i < threads; ++i) {
        pool.start([&] {
            std::unique_lock lock(mutex);
            niceValues.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
            ++started;
            allStarted.notify_all();
            allStarted.wait_for(lock, std::chrono::seconds(10), [&] { return started == threads; });
        });
    }
    ASSERT_TRUE(pool.waitForDone(20000));
    EXPECT_EQ(started, threads);
    const int windowNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    for (int nice : niceValues) EXPECT_EQ(nice, windowNice);
}

// The upload run makes an entry's row current and marks it as being sent, lets
// the window handle its events, and only then takes the entry's prepared
// picture: the load waits for the next turn, and finds it.
TEST_F(PreviewPanelTest, TheLoadWaitsOneMoreEventPointSoThatTheRunCanPublishFirst) {
    const std::string source = dir.file("vez.jpg");
    test::writeSolidPicture(source, 800, 600, "JPG", 0x00C000);
    test::writeSolidPicture(dir.file("vez-miniatura"), 141, 106, "JPG", 0xE00000);
    add(source);                        // current, being sent
    QCoreApplication::processEvents();  // the run's first event point
    EXPECT_EQ(panel->decodeCount(), 0);
    prepared.publish(lastId, {source, dir.file("vez-foto"), dir.file("vez-miniatura")});
    settle();
    EXPECT_EQ(panel->decodeCount(), 1);
    EXPECT_EQ(panel->preparedCount(), 1);
    EXPECT_TRUE(nearColour(shownAt(0.5, 0.5), 0xE00000));
}

// While the run prepares the current row's pictures the source is not
// decoded beside them: the load waits for the pictures. A preparation that
// fails, or takes longer than the panel waits, leaves the source to decode.
TEST_F(PreviewPanelTest, ARowBeingPreparedWaitsForItsPicturesInsteadOfDecodingTheSource) {
    enum End { kPublished, kWithdrawn, kNeverEnds, kOtherSource };
    const struct {
        const char* name;
        End end;
        unsigned shown;
    } cases[] = {
        {"its pictures come", kPublished, 0xE00000},
        {"its preparation fails", kWithdrawn, 0x00C000},
        {"its preparation takes too long", kNeverEnds, 0x00C000},
        {"another file is being prepared for the row", kOtherSource, 0x00C000},
    };
    int decodes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = dir.file(c.name);
        const std::string source = stem + ".jpg";
        test::writeSolidPicture(source, 800, 600, "JPG", 0x00C000);
        test::writeSolidPicture(stem + "-miniatura", 141, 106, "JPG", 0xE00000);
        add(source);
        prepared.preparing(lastId, c.end == kOtherSource ? stem + "-other.jpg" : source);
        settle();
        if (c.end != kOtherSource) {
            EXPECT_EQ(panel->decodeCount(), decodes);  // waiting, the source untouched
            if (c.end == kPublished)
                prepared.publish(lastId, {source, stem + "-foto", stem + "-miniatura"});
            else if (c.end == kWithdrawn)
                prepared.withdraw(lastId);
            // Bounded: the panel's own wait ends long before.
            for (int i = 0; i < 500 && panel->decodeCount() == decodes; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(5);
            }
            settle();
        }
        ++decodes;
        EXPECT_EQ(panel->decodeCount(), decodes);
        EXPECT_TRUE(info().startsWith(QStringLiteral("800 x 600\n"))) << info().toStdString();
        EXPECT_TRUE(nearColour(shownAt(0.5, 0.5), c.shown)) << std::hex << shownAt(0.5, 0.5);
        prepared.clear();
    }
}

// A JPEG is shown as stored, whatever its Exif orientation says; its prepared
// picture, made upright, stands in for it only when it is stored upright, so
// that the preview looks the same with or without one. The size text is the
// size stored in the file.
TEST_F(PreviewPanelTest, PicturesAreShownAsStoredAndPreparedOnesOnlyStandInForUprightSources) {
    constexpr unsigned kDark = 0x141414, kLight = 0xEBEBEB;
    for (const int orientation : {1, 3, 6, 8}) {
        for (const bool withPrepared : {false, true}) {
            SCOPED_TRACE(std::to_string(orientation) + (withPrepared ? " prepared" : " source"));
            const int preparedBefore = panel->preparedCount();
            const std::string stem =
                dir.file("o" + std::to_string(orientation) + (withPrepared ? "p" : "s"));
            test::writeHalvesJpeg(stem + ".jpg", 200, 100, test::DarkHalf::Left, orientation);
            add(stem + ".jpg");
            if (withPrepared) {
                // Upright as the preparation makes it, twice the drawn size.
                const bool quarter = orientation >= 5;
                const std::string thumb = stem + "-miniatura";
                test::writeHalvesJpeg(thumb, quarter ? 71 : 141, quarter ? 141 : 71,
                                      quarter ? test::DarkHalf::Top : test::DarkHalf::Left);
                if (orientation == 3) {
                    QImage turned(QString::fromStdString(thumb));
                    turned.mirror(true, true);
                    turned.save(QString::fromStdString(thumb), "JPG", 95);
                }
                prepared.publish(lastId, {stem + ".jpg", stem + "-foto", thumb});
            }
            settle();
            EXPECT_EQ(drawn(), QSize(105, 52));
            EXPECT_TRUE(info().startsWith(QStringLiteral("200 x 100\n"))) << info().toStdString();
            EXPECT_TRUE(nearColour(shownAt(0.1, 0.5), kDark));
            EXPECT_TRUE(nearColour(shownAt(0.9, 0.5), kLight));
            EXPECT_EQ(panel->preparedCount() - preparedBefore,
                      withPrepared && orientation == 1 ? 1 : 0);
        }
    }
}

}  // namespace
}  // namespace pelicarta
