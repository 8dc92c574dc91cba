// Several FTP sessions at once against a server made far away by a proxy
// that delays the control connection and the site: what reaches the server
// and the site, and what the rows show, with one session and with several,
// under a server's limit of logins and with one connection lost.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/qt/qt_text.h"
#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

// A script of tests/servers that prints "PORT <n>" lines, stopped by its PID.
class ScriptProcess {
public:
    // Killing the script in the destructor means one still running when a test ends, or when its
    // fixture is torn down early after a failed ASSERT, does not outlive the test.
    ~ScriptProcess() { stop(); }
    // Runs python3 on the named script under sourceDir()/tests/servers and reads its stdout until
    // it has `ports` "PORT " lines, 15 s pass or the script exits. Ports come back in the order
    // printed. A shortfall is only recorded as a failure, so callers must ASSERT on the size
    // before indexing.
    std::vector<int> start(const std::string& script, const std::vector<std::string>& args,
                           std::size_t ports) {
        QStringList arguments{pathToQString(sourceDir() + "/tests/servers/" + script)};
        for (const std::string& arg : args) arguments << pathToQString(arg);
        // Only stdout is read here; the script's stderr goes straight to the test's stderr, so
        // diagnostics can never be mistaken for a PORT line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        std::vector<int> found;
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot run /usr/bin/python3";
            return found;
        }
        const QDeadlineTimer deadline(15000);
        while (found.size() < ports && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            // Without a whole line buffered, wait at most 200 ms and loop, so the deadline and the
            // script's exit are checked again at least that often.
            if (!process_.canReadLine()) {
                process_.waitForReadyRead(200);
                continue;
            }
            const QByteArray line = process_.readLine().trimmed();
            // "PORT 2121" gives mid(5) = "2121" and so 2121; every other line is skipped.
            if (line.startsWith("PORT ")) found.push_back(line.mid(5).toInt());
        }
        EXPECT_EQ(found.size(), ports) << script << " did not report its ports";
        return found;
    }
    void stop() {
        // Does nothing if the script never started or was already stopped, so start and serve may
        // call it freely.
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        // Waits up to 5 s for the killed script to end before returning.
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

int portOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

class SimultaneousRun : public RunFixture {
protected:
    // The FTP server (with a log of its commands, at most `maxLogins` logins
    // at once when above 0) and the site, both behind a proxy that holds
    // every byte `delayMs` each way; `cutOnce` cuts the first connection
    // that sends it.
    void serve(int maxLogins = 0, const std::string& cutOnce = "", int delayMs = 5) {
        // The scripts from an earlier call are stopped first, so serve can be called again, as the
        // table-driven test does for each case.
        ftpServer.kill();  // the fixture's own, without a log
        ftp_.stop();
        proxy_.stop();
        // The site must be up before the proxy starts, because its port, read from site->base(),
        // is one of the proxy's targets.
        startSite();
        // ftp_limited.py writes every command to comandos.log and the STOR starts and file ends to
        // stores.log; commands(), logins() and mostStoresAtOnce() read those files.
        std::vector<int> ftpPort =
            ftp_.start("ftp_limited.py",
                       {"--max-logins", std::to_string(maxLogins), "--user", kUser, "--password",
                        kPassword, "--home", ftpHome.path(), "--log", work.file("comandos.log"),
                        "--stores", work.file("stores.log")},
                       1);
        ASSERT_EQ(ftpPort.size(), 1u);
        std::vector<std::string> args{"--delay-ms", std::to_string(delayMs)};
        if (!cutOnce.empty()) args.insert(args.end(), {"--cut-once", cutOnce});
        args.push_back(std::to_string(ftpPort[0]));
        args.push_back(std::to_string(portOf(site->base())));
        const std::vector<int> proxied = proxy_.start("latency_proxy.py", args, 2);
        ASSERT_EQ(proxied.size(), 2u);
        // The client's host and the site address both point at the proxy, so every control
        // exchange and every registration takes the delay.
        settings.Config.Hostname = "127.0.0.1:" + std::to_string(proxied[0]);
        settings.Config.BaseSite = "http://127.0.0.1:" + std::to_string(proxied[1]) + "/";
    }

    void runWith(std::int32_t simultaneos) {
        settings.Conexao.Simultaneos = simultaneos;
        // The state is sampled only at progress notifications, so mostSendingAtOnce is a lower
        // bound on the real overlap, not an exact count.
        view.onPercent = [this] {
            int sending = 0;
            for (const auto state : states()) sending += state == stTransferring ? 1 : 0;
            mostSendingAtOnce = std::max(mostSendingAtOnce, sending);
        };
        run();
    }

    // The commands the server received, PORT's address left out.
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(work.file("comandos.log")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.rfind("PORT ", 0) == 0 ? "PORT" : line);
        return lines;
    }
    int logins() const {
        const auto all = commands();
        // Counts USER lines, one for each login the server saw, including a session that
        // reconnects.
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [](const std::string& l) { return l.rfind("USER ", 0) == 0; }));
    }

    // The most stores the server had under way at once (from a STOR to the
    // end of its file).
    int mostStoresAtOnce() const {
        std::istringstream in(readFile(work.file("stores.log")));
        int now = 0;
        int most = 0;
        for (std::string line; std::getline(in, line);) {
            // A STOR line opens a store and any other line closes one. For example, STOR, STOR,
            // end, end gives 1, 2, 1, 0, so most is 2.
            now += line.rfind("STOR ", 0) == 0 ? 1 : -1;
            most = std::max(most, now);
        }
        return most;
    }

    std::vector<std::string> queuePhotos(int count) {
        std::vector<std::string> files;
        // Names run foto0.jpg to foto{count-1}.jpg, all 320x240, queued in one call.
        for (int i = 0; i < count; ++i)
            files.push_back(photo("foto" + std::to_string(i) + ".jpg", 320, 240));
        queueFiles(files);
        return files;
    }

    // Whole JPEGs, as the server stored them.
    void expectStoredWhole(const std::string& relative) const {
        // A failed ASSERT here returns from this helper only; the calling test goes on to its next
        // check.
        ASSERT_TRUE(onServer(relative)) << relative;
        const std::string bytes = readFile(ftpFile(relative));
        ASSERT_GT(bytes.size(), 4u) << relative;
        // A JPEG starts with FF D8 FF and ends with FF D9. Checking both ends catches a store cut
        // short.
        EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << relative;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << relative;
    }

    ScriptProcess ftp_;
    ScriptProcess proxy_;
    // Reset by hand between the table-driven cases.
    int mostSendingAtOnce = 0;
};

TEST_F(SimultaneousRun, OneSessionSendsTodaysCommandsAndRegistrationsInQueueOrder) {
    serve();
    queueFiles({photo("a.jpg", 320, 240), photo("b.jpg", 320, 240)});
    // With one session every command comes through one control connection, in queue order.
    runWith(1);

    EXPECT_EQ(ftpClients.made(), 1);
    // Each folder takes CWD, MKD and CWD on first use and only CWD afterwards. Each photo's file
    // is stored before its thumbnail, and the next photo follows.
    EXPECT_EQ(commands(), (std::vector<std::string>{"USER fotografo",
                                                    "PASS s3nha",
                                                    "TYPE I",
                                                    "SYST",
                                                    "CWD /fotos/12/",
                                                    "MKD /fotos/12/",
                                                    "CWD /fotos/12/",
                                                    "PORT",
                                                    "STOR a-5.jpg",
                                                    "CWD /fotos/12\\thumbs",
                                                    "MKD /fotos/12\\thumbs",
                                                    "CWD /fotos/12\\thumbs",
                                                    "PORT",
                                                    "STOR th-a-5.jpg",
                                                    "CWD /fotos/12/",
                                                    "PORT",
                                                    "STOR b-6.jpg",
                                                    "CWD /fotos/12\\thumbs",
                                                    "PORT",
                                                    "STOR th-b-6.jpg"}));
    EXPECT_EQ(siteTargets(), (std::vector<std::string>{"/insere?galeria=12&foto=a-5.jpg",
                                                       "/insere?galeria=12&foto=b-6.jpg"}));
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone}));
    EXPECT_EQ(view.labels, (std::vector<std::string>{"1/2", "1/2", "2/2"}));
    // Positions advance by 100 for each finished photo.
    EXPECT_EQ(view.positions, (std::vector<int>{0, 0, 100, 200}));
    EXPECT_EQ(mostSendingAtOnce, 1);
}

TEST_F(SimultaneousRun, SeveralSessionsSendEveryPhotoAndThumbnailAndEndEveryRowRight) {
    struct Case {
        const char* what;
        int maxLogins;  // 0: no limit
        std::int32_t simultaneos;
        int expectedLogins;
        bool expectNotice;
        DataConnectionMode mode = DataConnectionMode::Active;
    };
    // In the limited case, four sessions are asked for but the server allows two logins;
    // expectedLogins counts USER lines in the log.
    const Case cases[] = {
        {"four sessions", 0, 4, 4, false},
        {"two sessions", 0, 2, 2, false},
        {"a server that allows two logins", 2, 4, 2, true},
        {"four sessions in passive mode, storing at once", 0, 4, 4, false,
         DataConnectionMode::Passive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One TEST_F body runs every case, so each iteration tears down and resets the run's
        // events, tally, view, server folder, command log and queue by hand. Without this, counts
        // would carry over from the earlier cases.
        TearDown();
        events = RunEvents{};
        ftpClients = FtpClientTally{};
        view = RecordingRunView{};
        mostSendingAtOnce = 0;
        std::filesystem::remove_all(ftpHome.file("fotos"));
        std::filesystem::create_directory(ftpHome.file("fotos"));
        std::filesystem::remove(work.file("comandos.log"));
        queue = std::make_unique<PhotoQueue>(ui, host);
        queue->table().open();
        random.nextValue = 5;
        serve(c.maxLogins);
        settings.Conexao.Modo = c.mode;
        const int count = 10;
        queuePhotos(count);
        runWith(c.simultaneos);

        EXPECT_EQ(states(), std::vector<std::int16_t>(count, stDone));
        EXPECT_TRUE(queue->pending().empty());
        std::set<std::string> registered;
        for (const std::string& target : siteTargets())
            EXPECT_TRUE(registered.insert(target).second) << target;
        std::set<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const std::string name =
                "foto" + std::to_string(i) + "-" + std::to_string(5 + i) + ".jpg";
            expected.insert("/insere?galeria=12&foto=" + name);
            expectStoredWhole("fotos/12/" + name);
            expectStoredWhole("fotos/12\\thumbs/th-" + name);
        }
        EXPECT_EQ(registered, expected);
        EXPECT_EQ(logins(), c.expectedLogins);
        // At least two rows were seen transferring at the same progress notification.
        EXPECT_GE(mostSendingAtOnce, 2) << "rows sent at once";
        const std::vector<std::string>& notices = events.notices;
        EXPECT_EQ(notices.size(), c.expectNotice ? 1u : 0u);
        if (c.expectNotice && !notices.empty()) {
            EXPECT_NE(notices[0].find("O servidor n\xE3o aceita mais conex\xF5"
                                      "es; o envio continua com 2"),
                      std::string::npos)
                << notices[0];
        }
        // Each pair is (done, failed), as the lost-connection test's {count - 1, 1} shows; one
        // pair means one summary for the run.
        EXPECT_EQ(summaries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{count, 0}}));
        EXPECT_EQ(events.finished.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(uploadRun->FDone(), count);
        EXPECT_FALSE(uploadRun->FRunning());
        // The bar advances with the finished photos and ends full.
        ASSERT_FALSE(view.positions.empty());
        // Even with several sessions finishing out of order, the bar never moves back.
        EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
        EXPECT_EQ(view.positions.back(), count * 100);
        EXPECT_EQ(view.labels.back(), std::to_string(count) + "/" + std::to_string(count));
        EXPECT_FALSE(view.visible);
        EXPECT_EQ(ftpClients.open(), 0);
    }
}

// In active mode each session listens for its own data connections: the
// stores of the four sessions overlap, and each of many photos arrives whole
// with no session waiting for a reply until its time-out.
TEST_F(SimultaneousRun, FourSessionsInActiveModeStoreAtOnceAndEveryPhotoArrivesWhole) {
    serve();
    settings.Conexao.Modo = DataConnectionMode::Active;
    const int count = 40;
    queuePhotos(count);
    runWith(4);

    // Row messages are gathered so that a wrong state prints why the rows failed.
    std::string failures;
    for (const std::string& message : messages())
        if (!message.empty()) failures += "\n" + message;
    EXPECT_EQ(states(), std::vector<std::int16_t>(count, stDone)) << failures;
    EXPECT_TRUE(queue->pending().empty());
    std::set<std::string> registered;
    for (const std::string& target : siteTargets()) {
        EXPECT_TRUE(registered.insert(target).second) << target;
        // The stored name is what follows the last '=' in the registration target.
        const std::string name = target.substr(target.rfind('=') + 1);
        expectStoredWhole("fotos/12/" + name);
        expectStoredWhole("fotos/12\\thumbs/th-" + name);
    }
    EXPECT_EQ(registered.size(), static_cast<std::size_t>(count));
    // This count comes from the server's own log, independent of the client-side sampling in
    // mostSendingAtOnce.
    EXPECT_GE(mostStoresAtOnce(), 2) << "stores of several sessions at once";
    // Four sessions log in four times; any reconnect would add a fifth USER.
    EXPECT_EQ(logins(), 4) << "a session connected again after a failure";
    EXPECT_EQ(summaries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{count, 0}}));
}

TEST_F(SimultaneousRun, AConnectionLostInOneSessionFailsOnlyItsEntryAndTheOthersGoOn) {
    // The first thumbnail sent finds its connection cut: the photo of that
    // entry is stored, its thumbnail and registration are not.
    serve(0, "STOR th-");
    const int count = 8;
    queuePhotos(count);
    runWith(3);

    int failedRows = 0;
    std::int32_t failedId = 0;
    for (int i = 0; i < queue->table().rowCount(); ++i) {
        const QueueRow& row = queue->table().row(i);
        // value_or(0) treats a row with no state as 0, which is neither error nor done, so the
        // check below fails for it.
        if (row.Estado.value_or(0) == stError) {
            ++failedRows;
            failedId = row.Id;
            EXPECT_FALSE(row.Msg.empty());
            continue;
        }
        EXPECT_EQ(row.Estado.value_or(0), stDone) << i;
    }
    ASSERT_EQ(failedRows, 1);
    // Every entry done has both files and one registration; the failed one
    // none, and it is queued again.
    for (const std::string& target : siteTargets()) {
        const std::string name = target.substr(target.rfind('=') + 1);
        expectStoredWhole("fotos/12/" + name);
        expectStoredWhole("fotos/12\\thumbs/th-" + name);
    }
    // The failed entry is not registered, so there is one registration fewer than the count.
    EXPECT_EQ(siteTargets().size(), static_cast<std::size_t>(count - 1));
    ASSERT_EQ(queue->pending().size(), 1u);
    // The one pending entry must be the failed row found above.
    EXPECT_EQ(queue->pending().front().id, failedId);
    EXPECT_EQ(summaries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{count - 1, 1}}));
    EXPECT_EQ(logins(), 4) << "three sessions and the lost one's new connection";
    EXPECT_TRUE(events.notices.empty());
}

}  // namespace
}  // namespace pelicarta::test
