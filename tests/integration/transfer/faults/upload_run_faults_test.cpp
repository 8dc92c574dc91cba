// The upload run against a server that breaks the FTP exchange once, at each
// point of the exchange and in each way a broken peer can. Whatever breaks,
// the entry's row ends in error with a clear one-line message, the run goes on
// with the next entry (or, when the first connection fails, ends before it
// starts), nothing is lost, no descriptor is left open, memory stays bounded
// and nothing waits much past the client's time-out.
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include "platform/freeimage/freeimage_library.h"
#include "tests/integration/transfer/faults/faulty_ftp_server.h"
#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/image_fixtures.h"
#include "text/cp1252.h"
#include "transfer/image/in_process_preparer.h"

namespace pelicarta::test {
namespace {

constexpr int kTimeoutMs = 1500;

enum class Outcome {
    NoStart,          // the first connection fails: error box, no row touched
    Reconnects,       // first entry in error, connection opened again, next entry done
    KeepsConnection,  // first entry in error on the same connection, next entry done
    ReconnectFails,   // first entry in error, reopening fails: error box, nothing lost
};

struct FaultCase {
    const char* point;
    const char* action;
    Outcome outcome;
    const char* messageStart = "";  // a part of the error text (UTF-8), when it is known
    int readTimeoutMs = kTimeoutMs;
    int transferTimeoutMs = FtpSettings{}.transferTimeoutMs;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.point << " " << c.action;
}

// What the user reads for each kind of fault (UTF-8; a part of the text).
const char* const kTimedOut = "não respondeu a tempo";
const char* const kTalkFailed = "Não foi possível falar com o servidor FTP";  // while connecting
const char* const kCommFailed = "A comunicação com o servidor FTP falhou";
const char* const kNotNow = "O servidor FTP não aceitou a conexão agora";
const char* const kClosing = "O servidor FTP encerrou a conexão";
const char* const kNoSpace = "recusou o arquivo por falta de espaço";
const char* const kNoDataConnection = "não conseguiu abrir a conexão de dados";
// Far above the transfer time-out of its case: only that one can end the wait.
constexpr int kLongReadMs = 120000;

// A CWD that fails on a live connection makes the run try MKD; one that lost
// the connection goes straight to the entry's error with its own cause.
const FaultCase kCases[] = {
    {"greeting", "close", Outcome::NoStart},
    {"USER", "close", Outcome::NoStart},
    {"PASS", "close", Outcome::NoStart},
    {"TYPE", "close", Outcome::NoStart},
    {"SYST", "close", Outcome::NoStart},
    {"greeting", "421", Outcome::NoStart, kNotNow},
    {"PASS", "421", Outcome::NoStart, kNotNow},
    {"greeting", "long", Outcome::NoStart, kTalkFailed},
    {"greeting", "endless", Outcome::NoStart, kTalkFailed},
    {"greeting", "drip", Outcome::NoStart, kTimedOut},
    {"greeting", "nul", Outcome::NoStart, kTalkFailed},
    {"USER", "garbage", Outcome::NoStart, kTalkFailed},
    {"greeting", "silent", Outcome::NoStart, kTimedOut},
    {"SYST", "silent", Outcome::NoStart, kTimedOut},

    {"CWD", "close", Outcome::Reconnects},
    {"MKD", "close", Outcome::Reconnects},
    {"PORT", "close", Outcome::Reconnects},
    {"STOR", "close", Outcome::Reconnects},
    {"150", "close", Outcome::Reconnects},
    {"data", "close", Outcome::Reconnects},
    {"226", "close", Outcome::Reconnects},
    {"CWD", "421", Outcome::Reconnects, kClosing},
    {"MKD", "421", Outcome::Reconnects, kClosing},
    {"PORT", "421", Outcome::Reconnects, kClosing},
    {"STOR", "421", Outcome::Reconnects, kClosing},
    {"150", "421", Outcome::Reconnects},
    {"data", "421", Outcome::Reconnects},
    {"226", "421", Outcome::Reconnects, kClosing},
    {"CWD", "long", Outcome::Reconnects, kCommFailed},
    {"STOR", "long", Outcome::Reconnects, kCommFailed},
    {"226", "long", Outcome::Reconnects, kCommFailed},
    {"CWD", "endless", Outcome::Reconnects, kCommFailed},
    {"226", "endless", Outcome::Reconnects, kCommFailed},
    {"226", "drip", Outcome::Reconnects, kTimedOut},
    {"PORT", "nul", Outcome::Reconnects, kCommFailed},
    {"STOR", "garbage", Outcome::Reconnects, kCommFailed},
    {"226", "nul", Outcome::Reconnects, kCommFailed},
    {"CWD", "silent", Outcome::Reconnects},
    {"PORT", "silent", Outcome::Reconnects, kTimedOut},
    {"STOR", "silent", Outcome::Reconnects, kTimedOut},
    {"150", "silent", Outcome::Reconnects, kTimedOut},
    {"data", "silent", Outcome::Reconnects, kTimedOut},
    {"226", "silent", Outcome::Reconnects, kTimedOut},
    {"150", "nodata", Outcome::Reconnects, kTimedOut},
    {"150", "otheraddr", Outcome::Reconnects, kTimedOut},
    // Out of step: an unsolicited reply before a command, a reply sent twice.
    {"PASS", "extra", Outcome::NoStart, kTalkFailed},
    {"CWD", "extra", Outcome::Reconnects, kCommFailed},
    {"226", "twice", Outcome::Reconnects, kCommFailed},
    // A store kept alive forever: the data connection taken but never read,
    // or the final reply never sent, while the read time-out is far away.
    {"150", "stall", Outcome::Reconnects, kTimedOut, kLongReadMs, 1000},
    {"226", "silent", Outcome::Reconnects, kTimedOut, kLongReadMs, 1000},

    {"STOR", "552", Outcome::KeepsConnection, kNoSpace},
    {"150", "425", Outcome::KeepsConnection, kNoDataConnection},

    {"CWD", "close+down", Outcome::ReconnectFails},
    {"STOR", "421+down", Outcome::ReconnectFails, kClosing},
    {"226", "silent+down", Outcome::ReconnectFails, kTimedOut},
};

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

void expectOneClearLine(const std::string& text) {
    EXPECT_FALSE(text.empty());
    for (unsigned char c : text) EXPECT_GE(c, 0x20) << "control character in \"" << text << "\"";
}

class UploadRunFaultTest : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        const FaultCase& c = GetParam();
        server.start(c.point, c.action);
        site =
            std::make_unique<ScriptedHttpServer>(R"({"/insere": {"status": 200, "body": "OK"}})");
        settings.Config = {"fotografo", "s3nha", server.hostname(), "/fotos", site->base() + "/"};
        sitePaths = {"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};
        queue = std::make_unique<PhotoQueue>(ui, host);
        queue->table().open();
        for (const char* name : {"a.jpg", "b.jpg"}) {
            writeJpeg(photos.file(name), 640, 480);
            queue->AddFile(photos.file(name), 12);
        }
        ftpSettings = FtpSettings{c.readTimeoutMs, c.transferTimeoutMs};
    }

    // Runs the "Transferir" command and turns the loop until the run has
    // returned and its connections are gone; the HTTP client lives only for
    // the run, so that its kept-alive connection does not count as a leak.
    void run() {
        CurlHttpSettings httpSettings;
        httpSettings.connectTimeout = std::chrono::milliseconds(kTimeoutMs);
        httpSettings.readTimeout = std::chrono::milliseconds(kTimeoutMs);
        auto http = std::make_unique<CurlHttpClient>(httpSettings, &loop);
        UploadRun uploadRun(
            RunServices{ui, view, runLoop,
                        [this] { return countedQtLink(loop, ftpClients, ftpSettings); }, *http,
                        preparer, paths, random, clock},
            settings, sitePaths, *queue);
        uploadRun.addObserver(&events);
        uploadRun.transferCommand();
        EXPECT_TRUE(turnQtLoopUntil([&] { return !uploadRun.inProgress(); }))
            << "the run did not end";
        running = uploadRun.FRunning();
        inProgress = uploadRun.inProgress();
        EXPECT_TRUE(turnQtLoopUntil([this] { return ftpClients.alive() == 0; }, 10000))
            << "a connection of the run is still there";
    }

    std::vector<std::int16_t> states() const {
        std::vector<std::int16_t> out;
        for (int i = 0; i < queue->table().rowCount(); ++i)
            out.push_back(queue->table().row(i).Estado.value_or(0));
        return out;
    }
    // The rows' states and messages, for a failure's report.
    std::string rows() const {
        std::string out;
        for (int i = 0; i < queue->table().rowCount(); ++i)
            out += std::to_string(queue->table().row(i).Estado.value_or(0)) + " " +
                   queue->table().row(i).Msg + "\n";
        return out;
    }
    std::vector<std::int32_t> pendingIds() const {
        std::vector<std::int32_t> out;
        for (const auto& e : queue->pending()) out.push_back(e.id);
        return out;
    }
    std::int32_t id(int row) const { return queue->table().row(row).Id; }

    FaultyFtpServer server;
    std::unique_ptr<ScriptedHttpServer> site;
    TempDir photos;
    TempDir work;
    // First, so that it outlives everything it drives.
    QtEventLoop loop;
    TimerRecordingLoop runLoop{loop};
    // The whole error text of each entry (the tooltip's and the record's).
    struct WholeTexts : RunObserver {
        void entryFinished(const EntryOutcome& outcome) override {
            texts[outcome.id] = outcome.errorText;
        }
        std::map<std::int32_t, std::string> texts;
    } events;
    FakeUi ui;
    FakeQueueHost host;
    RecordingRunView view;
    FixedPaths paths{work.path() + "/"};
    CountingRandom random;
    RecordingClock clock;
    FreeImageLibrary images;
    InProcessPreparer inProcess{images};
    LoopPreparer preparer{loop, inProcess};
    Settings settings;
    TSitePaths sitePaths;
    std::unique_ptr<PhotoQueue> queue;
    FtpSettings ftpSettings;
    FtpClientTally ftpClients;
    bool running = true;
    bool inProgress = true;
};

TEST_P(UploadRunFaultTest, TheEntryFailsClearlyAndNothingIsLost) {
    const FaultCase& c = GetParam();
    const int descriptorsBefore = openDescriptors();
    const long rssBefore = peakRssKiB();
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const int descriptorsAfter = openDescriptors();

    const std::string log = server.log();
    ASSERT_EQ(count(log, "FAULT "), 1) << "the fault was not played:\n" << log;
    EXPECT_EQ(ftpClients.open(), 0) << "a connection left open";
    // No more than before: a server that goes down takes its own pipes to this
    // process with it, so a few fewer is no leak.
    EXPECT_LE(descriptorsAfter, descriptorsBefore) << "descriptors left open";
    // A hang guard, not a speed check: each wait is bounded by the time-out.
    EXPECT_LT(elapsed, std::chrono::milliseconds(10 * kTimeoutMs));
    EXPECT_LT(peakRssKiB() - rssBefore, 64 * 1024) << "KiB of peak memory growth";
    EXPECT_FALSE(running);
    EXPECT_FALSE(inProgress);
    EXPECT_FALSE(view.visible);

    std::string message;
    switch (c.outcome) {
    case Outcome::NoStart:
        EXPECT_EQ(states(), (std::vector<std::int16_t>{stWaiting, stWaiting}));
        EXPECT_EQ(pendingIds(), (std::vector<std::int32_t>{id(0), id(1)}));
        EXPECT_FALSE(view.everShown);
        // The pause after the failed connection, before the error box.
        EXPECT_EQ(runLoop.timers, std::vector<int>{1000});
        ASSERT_EQ(ui.shown.size(), 2u);  // the question, then the error box
        message = ui.shown[1].text;
        break;
    case Outcome::Reconnects:
    case Outcome::KeepsConnection:
        EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stDone})) << rows() << log;
        EXPECT_EQ(pendingIds(), std::vector<std::int32_t>{id(0)});
        EXPECT_EQ(ui.shown.size(), 1u) << "an entry's error goes to its row only";
        EXPECT_EQ(count(log, "CONNECT"), c.outcome == Outcome::Reconnects ? 2 : 1);
        EXPECT_NE(log.find("STORED b-6.jpg"), std::string::npos) << "the next entry's photo";
        EXPECT_NE(log.find("STORED th-b-6.jpg"), std::string::npos) << "the next entry's thumbnail";
        // The row says the error's own text; the cause and what to do are in
        // the whole text of the tooltip and the record.
        expectOneClearLine(queue->table().row(0).Msg);
        message = events.texts[id(0)];
        break;
    case Outcome::ReconnectFails:
        EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stWaiting})) << rows() << log;
        EXPECT_EQ(pendingIds(), (std::vector<std::int32_t>{id(0), id(1)}));
        ASSERT_EQ(ui.shown.size(), 2u);
        expectOneClearLine(ui.shown[1].text);
        expectOneClearLine(queue->table().row(0).Msg);
        message = events.texts[id(0)];
        break;
    }
    RecordProperty("message", message);
    expectOneClearLine(message);
    EXPECT_NE(cp1252ToUtf8(message).find(c.messageStart), std::string::npos) << message;
}

std::string caseName(const testing::TestParamInfo<FaultCase>& info) {
    std::string name = std::string(info.param.point) + "_" + info.param.action;
    if (info.param.transferTimeoutMs != FtpSettings{}.transferTimeoutMs) name += "_deadline";
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, UploadRunFaultTest, testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace pelicarta::test
