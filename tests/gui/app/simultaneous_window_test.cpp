// The whole program (start-up, main window, real FTP and HTTP clients, the
// preparation workers) sending several photos with four FTP sessions in
// active mode against pyftpdlib and the test site: what the rows, the counter
// and the pending list show while the sessions overlap and once they are done.
// (Whether the stores themselves overlap is timed by the loopback's speed
// here; the run's tests behind a delaying proxy check that.)
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/qt/qt_text.h"
#include "queue/photo_queue.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

constexpr int kStateColumn = 2;

class SimultaneousWindow : public ShellTest {
protected:
    std::string photo(const std::string& name) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(qRgb(30, 90, 160));
        const std::string path = photos.file(name);
        image.save(QString::fromStdString(path), "JPG");
        return path;
    }

    static std::vector<QString> stateTexts(TfrmPelicarta& w) {
        QAbstractItemModel* model = control<QTableView>(w, "grdArquivos")->model();
        std::vector<QString> out;
        for (int row = 0; row < model->rowCount(); ++row)
            out.push_back(model->data(model->index(row, kStateColumn)).toString());
        return out;
    }

    int logins() const {
        std::istringstream in(readFile(serverDir.file("comandos.log")));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("USER ", 0) == 0 ? 1 : 0;
        return n;
    }

    TempDir photos;
    TempDir ftpHome;
    TempDir serverDir;
};

TEST_F(SimultaneousWindow, FourSessionsEndEveryRowCountFinishedPhotosAndQueueFailuresInTableOrder) {
    std::filesystem::create_directory(ftpHome.file("fotos"));
    FtpTestServer ftp;
    ASSERT_NO_FATAL_FAILURE(ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path(),
                                               {"--log", serverDir.file("comandos.log")}));
    // The second and third files are missing: they fail at their
    // preparation, long before the last photos are sent.
    ScriptedHttpServer site(R"({"*": {"body": "OK"}})");
    TConexao conexao;
    conexao.Simultaneos = 4;
    writeServerSettings(ftp.hostname(), site.base(), conexao);
    ui.answers = {MsgResult::Yes};
    const std::vector<std::string> files{
        photo("primeira.jpg"), photos.file("sumiu.jpg"), photos.file("perdida.jpg"),
        photo("quarta.jpg"),   photo("quinta.jpg"),      photo("sexta.jpg"),
        photo("setima.jpg"),   photo("oitava.jpg"),      photo("nona.jpg")};
    const int total = static_cast<int>(files.size());

    int mostTransferring = 0;
    std::vector<QString> counters;
    std::vector<QString> states;
    std::vector<std::string> pendingAfter;
    int doneAfter = -1;
    QTimer sample;
    sample.setInterval(5);

    const int code = runProgram([&](TfrmPelicarta& w) {
        for (const std::string& path : files) w.photoQueue().AddFile(path, 12);
        QObject::connect(&sample, &QTimer::timeout, &w, [&] {
            const auto now = stateTexts(w);
            mostTransferring = std::max<int>(
                mostTransferring,
                static_cast<int>(std::count_if(now.begin(), now.end(), [](const QString& t) {
                    return t.startsWith(QStringLiteral("Transferindo..."));
                })));
            const QString counter = control<QLabel>(w, "lblProgress")->text();
            if (w.run().FRunning() && (counters.empty() || counters.back() != counter))
                counters.push_back(counter);
        });
        QTimer::singleShot(0, &w, [&] {
            sample.start();
            control<QPushButton>(w, "btnTransferir")->click();  // starts the run
        });
        // Once the run has returned.
        QObject::connect(&sample, &QTimer::timeout, &w, [&] {
            if (w.run().inProgress() || w.run().FTotal() == 0 || doneAfter >= 0) return;
            sample.stop();
            states = stateTexts(w);
            counters.push_back(control<QLabel>(w, "lblProgress")->text());
            for (const PendingEntry& e : w.photoQueue().pending()) pendingAfter.push_back(e.path);
            doneAfter = w.run().FDone();
            w.close();
        });
    });

    EXPECT_EQ(code, 0);
    ASSERT_EQ(states.size(), files.size());
    for (int row = 0; row < total; ++row) {
        SCOPED_TRACE(files[static_cast<std::size_t>(row)]);
        const QString& state = states[static_cast<std::size_t>(row)];
        if (row == 1 || row == 2)
            EXPECT_TRUE(state.startsWith(QStringLiteral("Erro: "))) << state.toStdString();
        else
            EXPECT_EQ(state, QStringLiteral("Conclu\u00EDdo"));
    }
    // The failures are queued again in table order, and nothing else is left.
    EXPECT_EQ(pendingAfter, (std::vector<std::string>{files[1], files[2]}));
    EXPECT_EQ(doneAfter, total - 2);
    // Several rows were being sent at once, by four sessions.
    EXPECT_GE(mostTransferring, 2);
    EXPECT_EQ(logins(), 4);
    // The counter counts finished photos: it never goes back, never passes
    // the total, and ends on the photos sent.
    ASSERT_FALSE(counters.empty());
    int previous = 0;
    for (const QString& counter : counters) {
        SCOPED_TRACE(counter.toStdString());
        ASSERT_TRUE(counter.endsWith(QStringLiteral("/") + QString::number(total)));
        const int count = counter.section(QLatin1Char('/'), 0, 0).toInt();
        EXPECT_GE(count, previous);
        EXPECT_LE(count, total);
        previous = count;
    }
    EXPECT_EQ(counters.back().toStdString(),
              std::to_string(total - 2) + "/" + std::to_string(total));
    // Every photo sent has both files on the server and one registration.
    int stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ftpHome.file("fotos/12")))
        stored += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(stored, total - 2);
    EXPECT_EQ(site.requests().size(), static_cast<std::size_t>(total - 2));
}

}  // namespace
}  // namespace pelicarta::test
