// FtpLink's rules, on a loop turned by hand with the blocking work run on the
// loop itself: each operation reaches the client once and ends in its done at
// a later turn; one operation at a time; progress folded into the latest
// count; abort() and the link's end silence what was under way.
#include "platform/ftp_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/manual_loop.h"

namespace pelicarta {
namespace {

using test::ManualLoop;

// Records each call as one line; an operation named in `failing` throws its
// error instead. put() reports `counts` to the work handler, running
// `duringPut` (once) after the first count and the wait handler after each.
class ScriptedFtp : public FtpClient {
public:
    // Shared through shared_ptr so the test can still read the calls and the destroyed flag after
    // the link has deleted the client.
    struct Log {
        std::vector<std::string> calls;
        bool destroyed = false;
    };
    explicit ScriptedFtp(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    ~ScriptedFtp() override { log_->destroyed = true; }

    void setWorkHandler(WorkHandler handler) override { work_ = std::move(handler); }
    void setWaitHandler(WaitHandler handler) override { wait_ = std::move(handler); }
    void configure(const FtpSettings& settings) override {
        // Only readTimeoutMs is logged, which is enough to see when options reach the client.
        record("configure " + std::to_string(settings.readTimeoutMs));
    }
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override {
        record("connect " + host + " " + user + " " + password);
        if (refuse) {
            // Stored before the throw so the certificate is there to read once connect has failed.
            refused_ = RefusedCertificate{"ftp.example", "AB:CD", false};
            throw Error("certificado recusado");
        }
        open_ = true;
    }
    bool connected() override { return open_; }
    void disconnect() override {
        record("disconnect");
        open_ = false;
    }
    void changeDir(const std::string& path) override { record("changeDir " + path); }
    void makeDir(const std::string& path) override { record("makeDir " + path); }
    void removeDir(const std::string& path) override { record("removeDir " + path); }
    void put(const std::string& localPath, const std::string& remoteName) override {
        record("put " + localPath + " " + remoteName);
        // Each count goes to the work handler, then the wait handler runs, standing in for the
        // client's blocking wait in the store.
        for (std::int64_t count : counts) {
            if (work_) work_(count);
            // std::exchange clears duringPut before calling it, so it runs once, after the first
            // count only.
            if (duringPut) std::exchange(duringPut, nullptr)();
            if (wait_) wait_();
        }
    }
    std::string listNames(const std::string& path, std::size_t maxBytes) override {
        record("listNames " + path + " " + std::to_string(maxBytes));
        return "a.jpg\r\nb.jpg\r\n";
    }
    std::optional<RefusedCertificate> lastRefusedCertificate() const override { return refused_; }

    // Three counts within one put; the link passes on only the latest, 300.
    std::vector<std::int64_t> counts{100, 200, 300};
    std::function<void()> duringPut;
    bool refuse = false;
    std::string failing;  // the operation that throws FtpReplyError 550

private:
    // Logs before any throw, so a failing operation still shows in the calls. The match is on the
    // name plus a space, and an empty failing throws nothing.
    void record(const std::string& call) {
        log_->calls.push_back(call);
        if (call.rfind(failing + " ", 0) == 0 && !failing.empty())
            throw FtpReplyError(550, "550 Recusado.");
    }

    std::shared_ptr<Log> log_;
    WorkHandler work_;
    WaitHandler wait_;
    bool open_ = false;
    std::optional<RefusedCertificate> refused_;
};

// What one done call saw.
struct Ended {
    bool error = false;
    std::string what;
    bool connected = false;
    std::string listing;
};

class FtpLinkRules : public testing::Test {
protected:
    FtpLinkRules() {
        // ManualLoop with an InlineRunner: the blocking work runs only when the loop is turned by
        // hand. The factory keeps a raw pointer to the client it hands over.
        link = std::make_unique<FtpLink>(loop, std::make_unique<InlineRunner>(loop), [this] {
            auto client = std::make_unique<ScriptedFtp>(log);
            ftp = client.get();
            return client;
        });
        loop.runUntilIdle();  // the runner makes the client
    }

    FtpLink::Done record(std::vector<Ended>& into) {
        // Rethrows the outcome's exception_ptr to read its text; into must outlive the callback.
        return [&into](const FtpLink::Outcome& o) {
            Ended e;
            e.connected = o.connected;
            e.listing = o.listing;
            if (o.error) {
                e.error = true;
                try {
                    std::rethrow_exception(o.error);
                } catch (const std::exception& x) {
                    e.what = x.what();
                }
            }
            into.push_back(e);
        };
    }

    void connect(std::vector<Ended>& ended) {
        // Turns the loop until idle, so the connect has ended, well or not, before this returns.
        link->connect("ftp.example:21", "fotos", "s3nha", record(ended));
        loop.runUntilIdle();
    }

    ManualLoop loop;
    std::shared_ptr<ScriptedFtp::Log> log = std::make_shared<ScriptedFtp::Log>();
    ScriptedFtp* ftp = nullptr;  // made by the link, gone with it
    std::unique_ptr<FtpLink> link;
};

TEST_F(FtpLinkRules, EachOperationReachesTheClientOnceAndEndsAtALaterTurn) {
    struct Case {
        const char* call;
        std::function<void(FtpLink&, FtpLink::Done)> start;
        bool connectedAfter;
        std::string listing;
    };
    const Case cases[] = {
        {"connect ftp.example:21 fotos s3nha",
         [](FtpLink& l, FtpLink::Done d) { l.connect("ftp.example:21", "fotos", "s3nha", d); },
         true,
         {}},
        {"changeDir /fotos/12/",
         [](FtpLink& l, FtpLink::Done d) { l.changeDir("/fotos/12/", d); },
         true,
         {}},
        {"makeDir 12\\thumbs",
         [](FtpLink& l, FtpLink::Done d) { l.makeDir("12\\thumbs", d); },
         true,
         {}},
        {"removeDir teste", [](FtpLink& l, FtpLink::Done d) { l.removeDir("teste", d); }, true, {}},
        {"put /tmp/a.jpg a-12.jpg",
         [](FtpLink& l, FtpLink::Done d) { l.put("/tmp/a.jpg", "a-12.jpg", {}, d); },
         true,
         {}},
        {"listNames /fotos 4096",
         [](FtpLink& l, FtpLink::Done d) { l.listNames("/fotos", 4096, d); }, true,
         "a.jpg\r\nb.jpg\r\n"},
        {"disconnect", [](FtpLink& l, FtpLink::Done d) { l.disconnect(d); }, false, {}},
    };
    // One link serves all cases in turn: connect first so the others run on an open connection,
    // and disconnect last since it closes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log->calls.clear();
        std::vector<Ended> ended;
        c.start(*link, record(ended));
        EXPECT_TRUE(ended.empty()) << "done inside the call";
        // busy from the start call until done has run.
        EXPECT_TRUE(link->busy());
        loop.runUntilIdle();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_FALSE(ended[0].error) << ended[0].what;
        EXPECT_EQ(ended[0].connected, c.connectedAfter);
        EXPECT_EQ(ended[0].listing, c.listing);
        EXPECT_EQ(link->connected(), c.connectedAfter);
        EXPECT_FALSE(link->busy());
        // Exactly one client call per operation, with the arguments passed through unchanged.
        EXPECT_EQ(log->calls, std::vector<std::string>{c.call});
    }
}

TEST_F(FtpLinkRules, AFailureComesInDoneAndARefusedCertificateIsKept) {
    std::vector<Ended> ended;
    ftp->refuse = true;
    connect(ended);
    ASSERT_EQ(ended.size(), 1u);
    // The exception thrown by the client's connect comes back as the Outcome's error.
    EXPECT_TRUE(ended[0].error);
    EXPECT_EQ(ended[0].what, "certificado recusado");
    EXPECT_FALSE(link->connected());
    ASSERT_TRUE(link->lastRefusedCertificate().has_value());
    EXPECT_EQ(link->lastRefusedCertificate()->fingerprint, "AB:CD");

    ftp->refuse = false;
    ftp->failing = "changeDir";
    connect(ended);
    link->changeDir("falta", record(ended));
    loop.runUntilIdle();
    // ended[0] is the refused connect, ended[1] the second connect, ended[2] the changeDir refused
    // with 550.
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[1].error);
    EXPECT_TRUE(ended[2].error);
    EXPECT_EQ(ended[2].what, "550 Recusado.");
    EXPECT_TRUE(ended[2].connected) << "a refused reply keeps the connection";
}

TEST_F(FtpLinkRules, AnOperationStartedWhileAnotherIsUnderWayFailsInItsDone) {
    std::vector<Ended> ended;
    connect(ended);
    log->calls.clear();
    std::vector<Ended> put, second;
    link->put("/tmp/a.jpg", "a.jpg", {}, record(put));
    link->changeDir("/fotos/", record(second));
    // configure is not refused while busy: it reaches the client after the put, in order.
    link->configure(FtpSettings{1234});
    EXPECT_TRUE(put.empty());
    EXPECT_TRUE(second.empty()) << "done inside the call";
    loop.runUntilIdle();
    ASSERT_EQ(second.size(), 1u);
    // A busy link refuses the changeDir through its done, at a later turn, without calling the
    // client.
    EXPECT_TRUE(second[0].error);
    EXPECT_NE(second[0].what.find("em andamento"), std::string::npos) << second[0].what;
    ASSERT_EQ(put.size(), 1u);
    EXPECT_FALSE(put[0].error);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"put /tmp/a.jpg a.jpg", "configure 1234"}))
        << "the refused operation never reached the client; options go in order";

    link->changeDir("/fotos/", record(second));
    loop.runUntilIdle();
    ASSERT_EQ(second.size(), 2u);
    // Once the put has ended the same call succeeds.
    EXPECT_FALSE(second[1].error) << "free again once the first has ended";
}

TEST_F(FtpLinkRules, ProgressComesAsTheLatestCountBeforeDone) {
    std::vector<Ended> ended;
    connect(ended);
    std::vector<std::string> seen;
    link->put(
        "/tmp/a.jpg", "a.jpg", [&](std::int64_t n) { seen.push_back(std::to_string(n)); },
        [&](const FtpLink::Outcome&) { seen.push_back("done"); });
    loop.runUntilIdle();
    // The three counts came within one turn of the client: one call, the latest.
    EXPECT_EQ(seen, (std::vector<std::string>{"300", "done"}));
}

TEST_F(FtpLinkRules, AbortSilencesTheOperationAndTheLinkWorksAgain) {
    std::vector<Ended> ended;
    connect(ended);
    ASSERT_EQ(ended.size(), 1u);

    // Aborted while the client waits in the store, with a progress call on
    // its way to the loop.
    std::vector<std::int64_t> progress;
    // abort runs inside put, after the count 100 has been posted toward the loop, so that progress
    // call must be dropped too.
    ftp->duringPut = [&] { link->abort(); };
    link->put(
        "/tmp/a.jpg", "a.jpg", [&](std::int64_t n) { progress.push_back(n); }, record(ended));
    loop.runUntilIdle();
    EXPECT_EQ(ended.size(), 1u) << "no done after abort";
    EXPECT_TRUE(progress.empty()) << "no progress after abort";
    EXPECT_FALSE(link->connected());
    EXPECT_FALSE(link->busy());
    // abort leaves the client itself disconnected, not only the link's view of it.
    EXPECT_FALSE(ftp->connected()) << "the client dropped its connection";

    // Aborted before the client was reached at all.
    log->calls.clear();
    link->changeDir("/fotos/", record(ended));
    link->abort();
    // Aborted before any turn: the changeDir never reaches the client and its done is never
    // called.
    loop.runUntilIdle();
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "changeDir /fotos/"), 0);

    // The next operations run as usual, progress included.
    connect(ended);
    // After reconnecting, ended[1] is the connect and ended[2] this put; progress holds only 300,
    // so nothing from the aborted put leaked through.
    link->put(
        "/tmp/b.jpg", "b.jpg", [&](std::int64_t n) { progress.push_back(n); }, record(ended));
    loop.runUntilIdle();
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[1].error) << ended[1].what;
    EXPECT_FALSE(ended[2].error) << ended[2].what;
    EXPECT_EQ(progress, std::vector<std::int64_t>{300});
}

TEST_F(FtpLinkRules, TheLinksEndDropsWhatIsUnderWayAndTheClient) {
    std::vector<Ended> ended;
    connect(ended);
    log->calls.clear();
    std::vector<Ended> late;
    link->put("/tmp/a.jpg", "a.jpg", {}, record(late));
    link->changeDir("/fotos/", record(late));  // refused: busy
    // Destroying the link with the put not yet run: neither done is called, the client is deleted,
    // and the last logged call is disconnect.
    link.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(late.empty()) << "no done once the link is gone";
    EXPECT_TRUE(log->destroyed);
    EXPECT_EQ(log->calls.back(), "disconnect") << "the connection is closed, the store never made";
}

}  // namespace
}  // namespace pelicarta
