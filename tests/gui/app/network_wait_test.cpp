// The whole program (start-up, main window, real FTP and HTTP clients) while
// a server keeps silent: the window's own timer keeps firing during the wait,
// the busy pointer shows while the gallery list is on its way, and closing
// the window (with the close question during a run) ends the wait and the
// program long before any time-out of the clients.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "platform/qt/qt_text.h"
#include "queue/photo_queue.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/transfer/faults/faulty_ftp_server.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

const char* const kCloseQuestion =
    "Existem arquivos sendo transferidos.\rCancelar e sair mesmo assim?";

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

class NetworkWait : public ShellTest {
protected:
    void SetUp() override {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            if (watch && watch()) watch = nullptr;
        });
    }

    std::string photo() {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(qRgb(30, 90, 160));
        const std::string path = photos.file("a.jpg");
        image.save(QString::fromStdString(path), "JPG");
        return path;
    }

    // Starts a run of one photo once the program has started; `waiting`
    // tells when the run is in the silent wait.
    // `before` runs once the photo is queued, before the run is started.
    int runAndCloseDuringTheWait(std::function<bool()> waiting,
                                 std::function<void(TfrmPelicarta&)> before = {}) {
        ui.answers = {MsgResult::Yes, MsgResult::Yes};  // start the run; then leave anyway
        const std::string path = photo();
        return runProgram([&](TfrmPelicarta& w) {
            w.photoQueue().AddFile(path, 12);
            if (before) before(w);
            QTimer::singleShot(0, &w, [this, &w] {
                control<QPushButton>(w, "btnTransferir")->click();  // starts the run
                started = true;
            });
            closeWhenWaitedFor(w, waiting);
        });
    }

    // Once `waiting` holds, lets the window's timer fire ten more times, then
    // closes the window. A command that returns without ever reaching the
    // wait (a run whose photo failed before it, say) closes the window too, so
    // that the test fails instead of waiting for ever.
    void closeWhenWaitedFor(TfrmPelicarta& w, std::function<bool()> waiting) {
        timer.start();
        watch = [this, &w, waiting] {
            commandReturned = started && !w.run().inProgress();
            if (ticksAtWait < 0) {
                if (waiting()) {
                    ticksAtWait = ticks;
                } else if (commandReturned) {
                    w.close();
                    return true;
                }
                return false;
            }
            if (ticks - ticksAtWait < 10) return false;
            closedDuringWait = true;
            busyWhileWaiting = ui.busyDepth > 0;
            w.close();
            return true;
        };
    }

    TempDir photos;
    QTimer timer;
    int ticks = 0;
    int ticksAtWait = -1;
    bool started = false;          // "Transferir" was clicked
    bool commandReturned = false;  // and the run has returned
    bool closedDuringWait = false;
    bool busyWhileWaiting = false;
    std::function<bool()> watch;
};

TEST_F(NetworkWait, ASilentFtpServerDoesNotHoldTheWindowAndTheCloseQuestionEndsTheProgram) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("CWD", "silent"));
    ScriptedHttpServer site(R"({"*": {"body": "OK"}})");
    writeServerSettings(ftp.hostname(), site.base());

    EXPECT_EQ(runAndCloseDuringTheWait([&] { return count(ftp.log(), "> CWD") == 1; }), 0);

    EXPECT_TRUE(closedDuringWait);
    const std::string log = ftp.log();
    // Nothing after the unanswered CWD: no time-out, no MKD, no second connection.
    EXPECT_EQ(count(log, "CONNECT"), 1) << log;
    EXPECT_EQ(count(log, "> MKD"), 0) << log;
    EXPECT_TRUE(site.requests().empty());
    ASSERT_EQ(ui.shown.size(), 2u);  // the run's question and the close question only
    EXPECT_EQ(ui.shown[1].text, kCloseQuestion);
}

TfrmPelicarta* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TfrmPelicarta*>(widget)) return window;
    return nullptr;
}

// Whether the window takes a drag of one file over it.
bool takesDrag(TfrmPelicarta& w, const std::string& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.accept();
    QCoreApplication::sendEvent(&w, &enter);
    return enter.isAccepted();
}

// The drag is refused, which the platform's pointer shows; no text says more.
TEST_F(NetworkWait, ADragOverTheWindowDuringARunIsRefusedWithoutAWord) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("CWD", "silent"));
    ScriptedHttpServer site(R"({"*": {"body": "OK"}})");
    writeServerSettings(ftp.hostname(), site.base());
    const std::string other = photos.file("outra.jpg");
    bool takenBefore = false;
    bool takenDuring = true;
    bool statusLineDuring = true;
    std::size_t boxesDuring = 0;

    EXPECT_EQ(runAndCloseDuringTheWait(
                  [&] {
                      TfrmPelicarta* w = mainWindow();
                      if (!w) return false;
                      if (count(ftp.log(), "> CWD") == 0) return false;
                      boxesDuring = ui.shown.size();
                      takenDuring = takesDrag(*w, other);
                      statusLineDuring = w->findChild<QStatusBar*>() != nullptr;
                      return true;
                  },
                  [&](TfrmPelicarta& w) { takenBefore = takesDrag(w, other); }),
              0);

    EXPECT_TRUE(takenBefore);
    EXPECT_FALSE(takenDuring);
    EXPECT_FALSE(statusLineDuring);
    EXPECT_EQ(boxesDuring, 1u) << "the run's question only";
}

TEST_F(NetworkWait, TheEndOfARunIsRecordedInTheLog) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("none", "close"));  // never breaks
    ScriptedHttpServer site(R"({"*": {"body": "OK"}})");
    writeServerSettings(ftp.hostname(), site.base());
    ui.answers = {MsgResult::Yes};
    const std::string path = photo();
    const std::string gone = photos.file("sumiu.jpg");
    QString tooltip;

    EXPECT_EQ(runProgram([&](TfrmPelicarta& w) {
                  w.photoQueue().AddFile(path, 12);
                  w.photoQueue().AddFile(gone, 12);
                  QTimer::singleShot(0, &w, [&] {
                      control<QPushButton>(w, "btnTransferir")->click();  // starts the run
                  });
                  timer.start();
                  watch = [&] {
                      if (w.run().inProgress() || w.run().FTotal() == 0) return false;
                      QAbstractItemModel* model = control<QTableView>(w, "grdArquivos")->model();
                      tooltip = model->data(model->index(1, 2), Qt::ToolTipRole).toString();
                      w.close();
                      return true;
                  };
              }),
              0);

    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("<p>Erro: "))) << tooltip.toStdString();
    const QString log = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/transferencias.log");
    const std::string text = readFile(log.toStdString());
    EXPECT_NE(text.find("  galeria 12  " + path + " -> a-"), std::string::npos) << text;
    EXPECT_NE(text.find("  galeria 12  " + gone + " -> sumiu-"), std::string::npos) << text;
    EXPECT_NE(text.find(": 1 foto enviada, 1 com erro\n"), std::string::npos) << text;
}

// Before the first entry (the run is still connecting) the window closes
// without the question, and the run stops as well.
TEST_F(NetworkWait, ClosingWhileTheRunConnectsEndsTheProgram) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("greeting", "silent"));
    ScriptedHttpServer site(R"({"*": {"body": "OK"}})");
    writeServerSettings(ftp.hostname(), site.base());

    EXPECT_EQ(runAndCloseDuringTheWait([&] { return count(ftp.log(), "CONNECT") == 1; }), 0);

    EXPECT_TRUE(closedDuringWait);
    EXPECT_EQ(count(ftp.log(), "CONNECT"), 1);
    ASSERT_EQ(ui.shown.size(), 1u);  // the run's question; no error box
}

TEST_F(NetworkWait, ASilentSiteAtTheRegistrationDoesNotHoldTheWindow) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("none", "close"));  // never breaks
    ScriptedHttpServer site(R"({"/insere": {"hang": true}})");
    writeServerSettings(ftp.hostname(), site.base());

    EXPECT_EQ(runAndCloseDuringTheWait([&] { return !site.requests().empty(); }), 0);

    EXPECT_TRUE(closedDuringWait);
    const std::string log = ftp.log();
    // Both files are stored before the registration.
    EXPECT_EQ(count(log, "STORED a-"), 1) << log;
    EXPECT_EQ(count(log, "STORED th-"), 1) << log;
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].text, kCloseQuestion);
}

// The gallery list asked for while the run's registration waits goes on a
// connection of its own: both requests end well, in either's own time (the
// list long before the dripping registration).
TEST_F(NetworkWait, TheGalleryListDuringARegistrationDoesNotDisturbIt) {
    FaultyFtpServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.start("none", "close"));
    ScriptedHttpServer site(R"({"/insere": {"body": "OK", "drip": 0.3},
                                "/galerias": {"body": "7\t2026-01-01\tPaisagens\r\n"}})");
    writeServerSettings(ftp.hostname(), site.base());
    ui.answers = {MsgResult::Yes};
    const std::string path = photo();
    bool asked = false;
    int entriesDuringRun = -1;
    bool registrationWaiting = false;
    int doneAtTheEnd = -1;
    int entriesAtTheEnd = -1;

    const int code = runProgram([&](TfrmPelicarta& w) {
        w.photoQueue().AddFile(path, 12);
        QTimer::singleShot(0, &w, [this, &w] {
            control<QPushButton>(w, "btnTransferir")->click();
            started = true;
        });
        timer.start();
        watch = [&] {
            commandReturned = started && !w.run().inProgress();
            auto* box = control<QComboBox>(w, "cmbAlbuns");
            if (!asked) {
                if (site.requests().empty()) {
                    if (commandReturned) w.close();  // ended before its registration
                    return commandReturned;
                }
                // Nothing after the registration has happened yet: the row is not done.
                registrationWaiting = w.run().FRunning() && w.run().FDone() == 0;
                control<QAction>(w, "actGetList")
                    ->trigger();  // from inside the registration's wait
                asked = true;
                return false;
            }
            if (entriesDuringRun < 0 && box->count() > 0 && w.run().FDone() == 0)
                entriesDuringRun = box->count();
            if (w.run().inProgress()) return false;
            doneAtTheEnd = w.run().FDone();
            entriesAtTheEnd = box->count();
            w.close();
            return true;
        };
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(registrationWaiting);
    EXPECT_EQ(entriesDuringRun, 1);
    EXPECT_EQ(entriesAtTheEnd, 1);
    EXPECT_EQ(doneAtTheEnd, 1);  // the run went on after its registration
    EXPECT_EQ(count(ftp.log(), "STORED th-"), 1) << ftp.log();
    ASSERT_EQ(site.requests().size(), 2u);
    const std::vector<int> ports = site.clientPorts();
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_TRUE(ui.shown.size() == 1u) << ui.shown.back().text;  // the run's question only
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(NetworkWait, TheGalleryListWaitsWithTheBusyPointerAndClosingEndsIt) {
    ScriptedHttpServer site(R"({"/galerias": {"hang": true}})");
    writeServerSettings("127.0.0.1:1", site.base());

    const int code = runProgram([&](TfrmPelicarta& w) {
        QTimer::singleShot(0, &w, [&w] { control<QAction>(w, "actGetList")->trigger(); });
        closeWhenWaitedFor(w, [&] { return !site.requests().empty(); });
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closedDuringWait);
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().text;  // no error box: the load just ended
}

}  // namespace
}  // namespace pelicarta::test
