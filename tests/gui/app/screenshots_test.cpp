// The README's pictures of a run's end: every row's state, and an error's
// whole text in its tooltip. Not a check: run by hand under Xvfb
// with a window manager, so that the frames and the tooltip are drawn as a
// desktop draws them:
//   SCREENSHOT_DIR=docs build/tests/gui/app/test_shell
//     --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
// (with DISPLAY set to an Xvfb server where openbox runs; QT_QPA_PLATFORM=xcb).
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "app/user_preferences.h"
#include "queue/photo_queue.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/transfer/faults/faulty_ftp_server.h"

namespace pelicarta::test {
namespace {

class Screenshots : public ShellTest {
protected:
    std::string photo(const std::string& name, QRgb sky, QRgb ground) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(sky);
        for (int y = 380; y < 600; ++y)
            for (int x = 0; x < 800; ++x) image.setPixel(x, y, ground);
        const std::string path = photos.file(name);
        image.save(QString::fromStdString(path), "JPG");
        return path;
    }
    void grab(QWidget& w, const char* name) {
        for (int i = 0; i < 20; ++i) QTest::qWait(25);
        const char* folder = std::getenv("SCREENSHOT_DIR");
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        QRect area = w.frameGeometry();
        // The tooltip is a window of its own: the picture takes it in too.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QTipLabel")) area = area.united(top->geometry());
        ASSERT_TRUE(screen.copy(area).save(
            QString::fromStdString(std::string(folder ? folder : ".") + "/" + name)));
    }
    TempDir photos;
};

TEST_F(Screenshots, DISABLED_TheEndOfARunAndAnErrorsTooltip) {
    installQtTranslations(*qApp);
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("none", "close"));
    ScriptedHttpServer site(
        R"({"/galerias.txt": {"body": "12\t2026-12-01\tFesta junina da escola\n15\t2026-12-08\tFormatura 2026\n"},
            "*": {"body": "OK"}})");
    {
        FakeUi quiet;
        SettingsFile f(dir.path(), quiet, secrets);
        Settings s;
        s.Config = {"fotografo", "s3nha", ftp.hostname(), "/fotos", site.base() + "/"};
        s.ImageLimits = {500, 141, 500, 141, 123};
        f.SaveConfig(s);
        f.saveSitePaths({"galerias.txt", "insere?galeria=", "&foto=", "thumbs"});
    }
    TfrmPelicarta& w = openMainWindow();
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control<QComboBox>(w, "cmbAlbuns")->count() == 2; }));
    const std::vector<std::string> files = {
        photo("Abertura quadrilha.jpg", qRgb(90, 140, 210), qRgb(120, 90, 40)),
        photo("Barraca de pamonha.jpg", qRgb(240, 200, 120), qRgb(90, 60, 30)),
        photo("Casamento caipira.jpg", qRgb(120, 170, 230), qRgb(60, 130, 50)),
        photos.file("Fogueira 07.jpg"),  // queued, then moved away before the transfer
        photo("Pescaria.jpg", qRgb(70, 110, 190), qRgb(40, 100, 160)),
    };
    for (const std::string& f : files) w.photoQueue().AddFile(f, 12);
    ui.answers = {MsgResult::Yes};
    control<QPushButton>(w, "btnTransferir")->click();
    grab(w, "run-summary.png");

    QTableView* grid = control<QTableView>(w, "grdArquivos");
    QAbstractItemModel* model = grid->model();
    const QModelIndex cell = model->index(3, 2);
    grid->setCurrentIndex(model->index(3, 0));
    const QRect rect = grid->visualRect(cell);
    const QPoint pointer = rect.topLeft() + QPoint(12, rect.height() / 2);
    const QPoint at = grid->viewport()->mapToGlobal(pointer);
    QTest::mouseMove(grid->viewport(), pointer);
    QToolTip::showText(at, model->data(cell, Qt::ToolTipRole).toString(), grid->viewport(), rect);
    grab(w, "error-tooltip.png");
    window->close();
}

}  // namespace
}  // namespace pelicarta::test
