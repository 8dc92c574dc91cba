// RunnerConnectionChecks on a loop turned by hand, with the blocking work run
// on the loop itself (as InlineRunner runs it): each check runs whole on a runner of its own over
// clients made there, and its steps come back at a later turn; a cancelled
// check never calls back and stops at its next wait, without asking the site.
#include "transfer/connection_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/manual_loop.h"

namespace pelicarta {
namespace {

using test::ManualLoop;

// What the clients of all checks did, one line per call.
struct Calls {
    std::vector<std::string> lines;
    int clientsAlive = 0;
    int runnersMade = 0;
    int piecesLeft = 0;  // pieces a runner still held when it went
};

// InlineRunner's way, counting the pieces that had not run when it went.
class CountingRunner : public OpRunner {
public:
    CountingRunner(EventLoop& loop, Calls& calls) : inner_(loop), calls_(calls) {}
    ~CountingRunner() override { calls_.piecesLeft += given_ - *ended_; }
    void run(Work work) override {
        ++given_;
        inner_.run([work = std::move(work), ended = ended_] {
            work();
            ++*ended;
        });
    }
    void drain() override { inner_.drain(); }

private:
    InlineRunner inner_;
    Calls& calls_;
    int given_ = 0;
    std::shared_ptr<int> ended_ = std::make_shared<int>(0);
};

// Accepts everything; `duringConnect` runs inside connect(), before the
// client waits once.
class AcceptingFtp : public FtpClient {
public:
    explicit AcceptingFtp(Calls& calls) : calls_(calls) { ++calls_.clientsAlive; }
    ~AcceptingFtp() override { --calls_.clientsAlive; }
    void setWorkHandler(WorkHandler) override {}
    void setWaitHandler(WaitHandler handler) override { wait_ = std::move(handler); }
    void connect(const std::string& host, const std::string&, const std::string&) override {
        calls_.lines.push_back("connect " + host);
        if (duringConnect) duringConnect();
        if (wait_) wait_();
        open_ = true;
    }
    bool connected() override { return open_; }
    void disconnect() override { open_ = false; }
    void changeDir(const std::string&) override {}
    void makeDir(const std::string&) override {}
    void removeDir(const std::string&) override {}
    void put(const std::string&, const std::string&) override {}
    std::string listNames(const std::string&, std::size_t) override { return {}; }

    std::function<void()> duringConnect;

private:
    Calls& calls_;
    WaitHandler wait_;
    bool open_ = false;
};

class CountingHttp : public HttpClient {
public:
    explicit CountingHttp(Calls& calls) : calls_(calls) { ++calls_.clientsAlive; }
    ~CountingHttp() override { --calls_.clientsAlive; }
    std::string get(const std::string& url) override {
        calls_.lines.push_back("get " + url);
        return "1\t2026-03-05\tPraia\n";
    }
    void disconnect() override {}

private:
    Calls& calls_;
};

class ConnectionChecksOnALoop : public testing::Test {
protected:
    std::unique_ptr<RunnerConnectionChecks> makeChecks() {
        return std::make_unique<RunnerConnectionChecks>(
            loop,
            [this] {
                ++calls.runnersMade;
                return std::make_unique<CountingRunner>(loop, calls);
            },
            [this] {
                auto ftp = std::make_unique<AcceptingFtp>(calls);
                ftp->duringConnect = duringConnect;
                return RunnerConnectionChecks::Clients{std::move(ftp),
                                                       std::make_unique<CountingHttp>(calls)};
            });
    }

    ConnectionChecks::Done record(std::vector<std::vector<CheckStep>>& into) {
        return [&into](const std::vector<CheckStep>& steps) { into.push_back(steps); };
    }

    static std::vector<std::string> names(const std::vector<CheckStep>& steps) {
        std::vector<std::string> out;
        for (const CheckStep& s : steps) out.push_back(s.step + (s.ok ? " ok" : " falha"));
        return out;
    }

    ManualLoop loop;
    Calls calls;
    std::function<void()> duringConnect;
    TConfig config{"fotografo", "s3nha", "ftp.example:2121", "/fotos", "http://site.example/"};
    TSitePaths sitePaths{"galerias", "insere?g=", "&f=", "thumbs"};
};

TEST_F(ConnectionChecksOnALoop, EachCheckRunsOnItsOwnRunnerAndItsStepsComeAtALaterTurn) {
    auto checks = makeChecks();
    std::vector<std::vector<CheckStep>> first, second;
    const auto a = checks->start(config, {}, sitePaths, record(first));
    const auto b = checks->start(config, {}, sitePaths, record(second));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(first.empty()) << "done inside start";
    EXPECT_EQ(calls.runnersMade, 2);
    EXPECT_EQ(checks->underWay(), 2u);
    loop.runUntilIdle();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    const std::vector<std::string> allPassed{"servidor ok", "dados ok", "miniaturas ok",
                                             "galerias ok"};
    EXPECT_EQ(names(first[0]), allPassed);
    EXPECT_EQ(names(second[0]), allPassed);
    EXPECT_EQ(calls.lines, (std::vector<std::string>{
                               "connect ftp.example:2121", "get http://site.example/galerias",
                               "connect ftp.example:2121", "get http://site.example/galerias"}));
    EXPECT_EQ(calls.clientsAlive, 0) << "the clients go with their check";
    EXPECT_EQ(checks->underWay(), 0u) << "the runners go once their piece has ended";
}

TEST_F(ConnectionChecksOnALoop, ACancelledCheckNeverCallsBackAndStopsAtItsNextWait) {
    auto checks = makeChecks();
    std::vector<std::vector<CheckStep>> ended;

    // Before its piece ran: no clients at all.
    const auto early = checks->start(config, {}, sitePaths, record(ended));
    checks->cancel(early);
    loop.runUntilIdle();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(calls.lines.empty());

    // While the FTP client works: it stops at its wait, the site is not asked.
    ConnectionChecks::Id running = 0;
    duringConnect = [&] { checks->cancel(running); };
    running = checks->start(config, {}, sitePaths, record(ended));
    loop.runUntilIdle();
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(calls.lines, std::vector<std::string>{"connect ftp.example:2121"});
    EXPECT_EQ(calls.clientsAlive, 0);
    EXPECT_EQ(checks->underWay(), 0u);

    checks->cancel(running);  // ended: ignored
    checks->cancel(12345);    // unknown: ignored
    duringConnect = nullptr;
    checks->start(config, {}, sitePaths, record(ended));
    loop.runUntilIdle();
    EXPECT_EQ(ended.size(), 1u) << "the next check goes as usual";
}

TEST_F(ConnectionChecksOnALoop, TheirEndWaitsForTheChecksUnderWayAndDropsTheirSteps) {
    auto checks = makeChecks();
    std::vector<std::vector<CheckStep>> ended;
    checks->start(config, {}, sitePaths, record(ended));
    checks.reset();
    EXPECT_EQ(calls.piecesLeft, 0) << "a check's piece left to run after the end";
    loop.runUntilIdle();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(calls.lines.empty()) << "a cancelled check went on";
}

}  // namespace
}  // namespace pelicarta
