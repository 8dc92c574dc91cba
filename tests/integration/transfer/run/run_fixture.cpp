/*
 * Drives one upload run end to end for integration tests, with a real FTP server, a scripted web
 * site, the real photo workers and the real clients. SetUp creates the server's fotos folder,
 * starts the server, and builds the paths, the HTTP client, the settings and the queue. run()
 * fills in the site and preparers if absent, builds the UploadRun, subscribes the record before
 * `events` and then the extra observers, and sends the transfer command. It then turns the Qt loop
 * until the run ends and every counted FTP client is gone. The remaining helpers read back server
 * files, site requests and queue rows.
 */
#include "tests/integration/transfer/run/run_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <filesystem>

#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_thread_runner.h"
#include "tests/support/image_fixtures.h"

namespace pelicarta::test {

// Checks `done` before each wait, so it returns true once `done` holds even if the bound has
// passed in the meantime.
bool turnQtLoopUntil(const std::function<bool()>& done, int boundMs) {
    const QDeadlineTimer deadline(boundMs);
    // Wakes the wait below now and then, so that the bound holds while
    // nothing else comes.
    QTimer tick;
    // With a 20 ms tick, an idle wait overruns the bound by at most about one tick, as long as no
    // handler blocks.
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Forwards every call to its QtFtpClient; after each one, and at its end,
// compares the client's view of its connection with the one it counted.
class FtpClientTally::Counted final : public FtpClient {
public:
    // Counts `made` and `alive` at once, but not `open`: `open_` starts false, so `open` moves
    // only when settle first sees a connection.
    Counted(std::shared_ptr<Counts> counts, const FtpSettings& settings)
        : counts_(std::move(counts)), inner_(settings) {
        ++counts_->made;
        ++counts_->alive;
    }
    // Settles before dropping `alive`, so a connection found closed here has already left `open`
    // by the time the test sees `alive` reach its final value.
    ~Counted() override {
        settle();
        --counts_->alive;
    }

    void setWorkHandler(WorkHandler handler) override { inner_.setWorkHandler(std::move(handler)); }
    void setWaitHandler(WaitHandler handler) override { inner_.setWaitHandler(std::move(handler)); }
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override {
        // The guard's destructor runs after the inner call returns or throws, so the tally follows
        // the connection even when a call fails.
        Settle after(*this);
        inner_.connect(host, user, password);
    }
    bool connected() override {
        Settle after(*this);
        return inner_.connected();
    }
    void configure(const FtpSettings& settings) override {
        Settle after(*this);
        inner_.configure(settings);
    }
    // Not settled, because settle is non-const and cannot be called from this const method.
    std::optional<RefusedCertificate> lastRefusedCertificate() const override {
        return inner_.lastRefusedCertificate();
    }
    std::string listNames(const std::string& path, std::size_t maxBytes) override {
        Settle after(*this);
        return inner_.listNames(path, maxBytes);
    }
    void removeDir(const std::string& path) override {
        Settle after(*this);
        inner_.removeDir(path);
    }
    void disconnect() override {
        Settle after(*this);
        inner_.disconnect();
    }
    void changeDir(const std::string& path) override {
        Settle after(*this);
        inner_.changeDir(path);
    }
    void makeDir(const std::string& path) override {
        Settle after(*this);
        inner_.makeDir(path);
    }
    void put(const std::string& localPath, const std::string& remoteName) override {
        Settle after(*this);
        inner_.put(localPath, remoteName);
    }

private:
    struct Settle {
        Counted& client;
        ~Settle() { client.settle(); }
    };
    // Moves `open` only when the state changes: a login takes it 0→1 and a later close takes it
    // back, while repeated calls leave it unchanged. A connected() that throws counts as closed.
    void settle() {
        bool now = false;
        try {
            now = inner_.connected();
        } catch (...) {
        }
        if (now == open_) return;
        open_ = now;
        counts_->open += now ? 1 : -1;
    }

    std::shared_ptr<Counts> counts_;
    QtFtpClient inner_;
    bool open_ = false;
};

// Every Counted shares `counts_`, so clients made on link threads update the same atomics the test
// reads.
std::unique_ptr<FtpClient> FtpClientTally::make(const FtpSettings& settings) const {
    return std::make_unique<Counted>(counts_, settings);
}

void RunFixture::SetUp() {
    std::filesystem::create_directory(ftpHome.file("fotos"));
    ftpServer.startPyftpdlib(kUser, kPassword, ftpHome.path());
    paths = std::make_unique<FixedPaths>(work.path() + "/");
    CurlHttpSettings httpSettings;
    httpSettings.connectTimeout = std::chrono::milliseconds(5000);
    httpSettings.readTimeout = std::chrono::milliseconds(5000);
    http = std::make_unique<CurlHttpClient>(httpSettings, &loop);
    // BaseSite is filled in later by startSite.
    settings.Config = {kUser, kPassword, ftpServer.hostname(), "/fotos", ""};
    sitePaths = {"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};
    queue = std::make_unique<PhotoQueue>(ui, host);
    queue->table().open();
}

// Destroys the run first, then gives its FTP clients up to 10 s to end on their threads.
// loopPreparer goes before preparer because it was built over it.
void RunFixture::TearDown() {
    uploadRun.reset();
    turnQtLoopUntil([this] { return ftpClients.alive() == 0; }, 10000);
    loopPreparer.reset();
    preparer.reset();
}

void RunFixture::startSite(const std::string& insereReply) {
    // Splices the reply into a JSON object. The default gives {"/insere": {"status": 200, "body":
    // "OK"}}.
    site = std::make_unique<ScriptedHttpServer>(R"({"/insere": )" + insereReply + "}");
    // The trailing slash lets relative site paths such as "insere?galeria=" be appended directly.
    settings.Config.BaseSite = site->base() + "/";
}

std::string RunFixture::photo(const std::string& name, int w, int h) {
    const std::string path = photos.file(name);
    writeJpeg(path, w, h);
    return path;
}

void RunFixture::queueFiles(const std::vector<std::string>& files, std::int32_t gallery) {
    for (const auto& f : files) queue->AddFile(f, gallery);
}

std::unique_ptr<FtpLink> countedQtLink(EventLoop& loop, const FtpClientTally& tally,
                                       const FtpSettings& settings) {
    // The client is made on the link's own thread: a copy of the tally (the
    // counts are shared) goes there.
    return std::make_unique<FtpLink>(loop, std::make_unique<QtThreadRunner>(),
                                     [tally, settings] { return tally.make(settings); });
}

std::unique_ptr<FtpLink> RunFixture::newLink() {
    return countedQtLink(loop, ftpClients, ftpSettings);
}

void RunFixture::run() {
    // Each part is made only if missing, so a second run() in one test reuses the site and
    // preparers but replaces the run.
    if (!site) startSite();
    if (!preparer) preparer = std::make_unique<WorkerPool>(prepSettings);
    if (!loopPreparer) loopPreparer = std::make_unique<LoopPreparer>(loop, *preparer);
    uploadRun =
        std::make_unique<UploadRun>(RunServices{ui, view, runLoop, [this] { return newLink(); },
                                                *http, *loopPreparer, *paths, random, clock},
                                    settings, sitePaths, *queue);
    // The clock always returns "hora", so the record's lines do not depend on the time.
    record = std::make_unique<RunRecord>(recordDir.file("transferencias.log"),
                                         [] { return std::string("hora"); });
    // The record first, as in the window.
    uploadRun->addObserver(record.get());
    uploadRun->addObserver(&events);
    for (RunObserver* observer : observers) uploadRun->addObserver(observer);
    uploadRun->transferCommand();
    // Uses the default bound, kRunBoundMs.
    EXPECT_TRUE(turnQtLoopUntil([this] { return !uploadRun->inProgress(); }))
        << "the run did not end";
    // The sessions' connections go at a later turn.
    EXPECT_TRUE(turnQtLoopUntil([this] { return ftpClients.alive() == 0; }, 10000))
        << "a connection of the run is still there";
}

bool RunFixture::onServer(const std::string& relative) const {
    return std::filesystem::is_regular_file(ftpHome.file(relative));
}

// Takes the text between the first and last space of each request line: "GET
// /insere?galeria=12&foto=a.jpg HTTP/1.1" gives "/insere?galeria=12&foto=a.jpg".
std::vector<std::string> RunFixture::siteTargets() const {
    std::vector<std::string> out;
    if (!site) return out;
    for (const auto& raw : site->requests()) {
        const std::string line = parseRequestHead(raw).requestLine;
        const auto first = line.find(' ');
        const auto last = line.rfind(' ');
        out.push_back(line.substr(first + 1, last - first - 1));
    }
    return out;
}

std::vector<std::int16_t> RunFixture::states() const {
    std::vector<std::int16_t> out;
    for (int i = 0; i < queue->table().rowCount(); ++i)
        out.push_back(queue->table().row(i).Estado.value_or(0));
    return out;
}

std::vector<std::string> RunFixture::messages() const {
    std::vector<std::string> out;
    for (int i = 0; i < queue->table().rowCount(); ++i) out.push_back(queue->table().row(i).Msg);
    return out;
}

}  // namespace pelicarta::test
