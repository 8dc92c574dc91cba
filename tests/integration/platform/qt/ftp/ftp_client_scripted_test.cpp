// The client against tests/servers/ftp_scripted.py, for the replies and
// failures that a real server will not produce on demand.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/ftp/qt_ftp_client.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::FtpTestServer;
using test::TempDir;

const std::string kLogin = "send 220 ready\n"
                           "expect USER\nsend 331 password please\n"
                           "expect PASS\nsend 230 ok\n"
                           "expect TYPE I\nsend 200 binary\n"
                           "expect SYST\nsend 215 UNIX Type: L8\n";
// Accepts PORT and STOR, answers 150, then has the server open the data connection to the address
// the client gave in PORT.
const std::string kStorStart = "expect PORT\nsend 200 ok\nexpect STOR\nsend 150 go\nconnect\n";
// What the server logs for kLogin when the client logs in with "u" and "p", as login() does.
const std::vector<std::string> kLoginLog{"USER u", "PASS p", "TYPE I", "SYST"};

// Takes a by value so the result can be built from the first list without changing the caller's.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Drops the PORT line's address (it changes with every run).
std::vector<std::string> verbsOfPort(std::vector<std::string> log) {
    // Matches only lines that begin with "PORT ".
    for (std::string& line : log)
        if (line.rfind("PORT ", 0) == 0) line = "PORT";
    return log;
}

class ScriptedTest : public testing::Test {
protected:
    // The default transfer time-out is read from a default-constructed FtpSettings, so tests that
    // don't pass one get the client's own default.
    void start(const std::string& script, int timeoutMs = 5000,
               int transferTimeoutMs = FtpSettings{}.transferTimeoutMs) {
        // If the server does not start, the test stops here before a client is made.
        ASSERT_NO_FATAL_FAILURE(server_.startScripted(script, dir_));
        // Each start makes a new client, destroying any client from an earlier start, so a test
        // can run several scripts in turn.
        client_ = std::make_unique<QtFtpClient>(FtpSettings{timeoutMs, transferTimeoutMs});
    }
    void login() { client_->connect(server_.hostname(), "u", "p"); }
    // Disconnects first so the server sees the session end and can finish its log.
    std::vector<std::string> finish() {
        client_->disconnect();
        return verbsOfPort(server_.finishAndLog());
    }
    // Fills the file with 'x' bytes of the given size; every call overwrites the same big.jpg.
    std::string bigFile(std::size_t size) {
        local_.write("big.jpg", std::string(size, 'x'));
        return local_.file("big.jpg");
    }

    TempDir dir_;
    TempDir local_;
    FtpTestServer server_;
    std::unique_ptr<QtFtpClient> client_;
};

TEST_F(ScriptedTest, MultiLineRepliesAtLogin) {
    // Continuation lines such as "220-230 is not the end" and " 331 still here" must not end a
    // reply; only a line that begins with the code and a space does. A 500 answer to SYST does not
    // stop this login, unlike the 502 in the table below.
    start("send 220-Welcome\\r\\n220-230 is not the end\\r\\n220 Ready\n"
          "expect USER\nsend 331-Password\\r\\n 331 still here\\r\\n331 please\n"
          "expect PASS\nsend 230-Hello\\r\\n230 Logged in.\n"
          "expect TYPE I\nsend 200-Binary\\r\\n200 ok\n"
          "expect SYST\nsend 500-Unknown\\r\\n500 command\n"
          "expect CWD\nsend 550-No such\\r\\n550 directory.\n"
          "drain\n");
    login();
    EXPECT_TRUE(client_->connected());
    try {
        client_->changeDir("x");
        FAIL() << "CWD accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 550);
        // The error text is the whole reply, its lines joined by CR LF, with no trailing line end.
        EXPECT_STREQ(e.what(), "550-No such\r\n550 directory.");
    }
    EXPECT_EQ(finish(), plus(kLoginLog, {"CWD x"}));
}

TEST_F(ScriptedTest, UserAcceptedAtOnceSendsNoPassword) {
    // With 230 answering USER the login is complete, so no PASS may be sent; "expect TYPE" matches
    // the start of the line.
    start("send 220 ready\nexpect USER\nsend 230 no password needed\nexpect TYPE\nsend 200 ok\n"
          "expect SYST\nsend 215 UNIX\ndrain\n");
    login();
    EXPECT_EQ(finish(), (std::vector<std::string>{"USER u", "TYPE I", "SYST"}));
}

// One login that must fail: the script, and the code and exact text the error must carry.
struct LoginFailure {
    const char* name;
    std::string script;
    int code;
    const char* text;
};

// Case names, not bytes, in test output.
void PrintTo(const LoginFailure& c, std::ostream* os) { *os << c.name; }

// Runs the body once per table entry, on a fresh ScriptedTest fixture.
class LoginFailures : public ScriptedTest, public testing::WithParamInterface<LoginFailure> {};

TEST_P(LoginFailures, FailWithTheReplyAndDisconnect) {
    start(GetParam().script);
    try {
        login();
        FAIL() << "login accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), GetParam().code);
        EXPECT_STREQ(e.what(), GetParam().text);
    }
    // Every failed login leaves the client disconnected.
    EXPECT_FALSE(client_->connected());
}

// A 421 greeting, a refused USER, a multi-line refusal of TYPE and a refused SYST; the last lambda
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginFailures,
    testing::Values(
        LoginFailure{"Greeting421", "send 421 Too many users\n", 421, "421 Too many users"},
        LoginFailure{"UserRefused", "send 220 hi\nexpect USER\nsend 530 No anonymous\n", 530,
                     "530 No anonymous"},
        LoginFailure{
            "TypeRefused",
            "send 220 hi\nexpect USER\nsend 230 ok\nexpect TYPE\nsend 504-Not\\r\\n504 binary\n",
            504, "504-Not\r\n504 binary"},
        LoginFailure{"SystRefused",
                     "send 220 hi\nexpect USER\nsend 230 ok\nexpect TYPE\nsend 200 ok\n"
                     "expect SYST\nsend 502 no\n",
                     502, "502 no"}),
    [](const testing::TestParamInfo<LoginFailure>& info) { return std::string(info.param.name); });

TEST_F(ScriptedTest, GarbageInsteadOfAReplyIsANetworkError) {
    // Bytes that are not an FTP reply must fail as a network error, not as a reply error.
    start("raw SSH-2.0-OpenSSH_9.2\\r\\n\n");
    try {
        login();
        FAIL() << "login accepted";
    } catch (const SocketError& e) {
        EXPECT_NE(std::string(e.what()).find("Resposta FTP inv\xE1lida"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(client_->connected());
}

// 421 announces that the server closes the control connection; its close may
// come a moment later, but the client must not count on the session meanwhile.
TEST_F(ScriptedTest, A421ReplyEndsTheSessionAtOnce) {
    // After the 421 the server waits a second before closing, so the client must drop the session
    // on the reply alone.
    start(kLogin + "expect CWD\nsend 421 Service closing\nsleep 1\nclose\n");
    login();
    try {
        client_->changeDir("/fotos");
        FAIL() << "CWD accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 421);
        EXPECT_STREQ(e.what(), "421 Service closing");
    }
    // Checked at once, while the server still holds the connection open.
    EXPECT_FALSE(client_->connected());
    EXPECT_EQ(finish(), plus(kLoginLog, {"CWD /fotos"}));
}

// A reply whose lines trickle in, each within the time-out, must still end
// within it: the time-out bounds the whole reply.
TEST_F(ScriptedTest, ATricklingReplyTimesOut) {
    std::string script = "send 220-hello\n";
    // Ten pauses of 0.2 s, each shorter than the 500 ms time-out, add up to about 2 s for the one
    // reply.
    for (int i = 0; i < 10; ++i) script += "sleep 0.2\nsend more\n";
    start(script + "send 220 done\nexpect USER\nsend 230 ok\nexpect TYPE\nsend 200 ok\nexpect "
                   "SYST\nsend 215 x\n",
          500);
    try {
        login();
        FAIL() << "login accepted";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kTimedOut) << e.what();
        // The message gives whole seconds: the 500 ms time-out is shown as 1 s, as is the 300 ms
        // in the next test.
        EXPECT_STREQ(e.what(),
                     "Tempo esgotado: a resposta do servidor FTP n\xE3o terminou em 1 s.");
    }
    EXPECT_FALSE(client_->connected());
}

TEST_F(ScriptedTest, SilentServerTimesOut) {
    // The server never greets, so the first wait runs out.
    start("drain\n", 300);
    try {
        login();
        FAIL() << "login accepted";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kTimedOut) << e.what();
        EXPECT_STREQ(e.what(), "Tempo esgotado: o servidor FTP n\xE3o respondeu em 1 s.");
    }
    EXPECT_FALSE(client_->connected());
}

// While the client waits, the thread's own events go on: a timer of this
// thread keeps firing and the wait handler runs.
TEST_F(ScriptedTest, AWaitKeepsTheThreadsEventsTurning) {
    // A 1 s wait with a timer every 20 ms would give about 50 ticks; at least 5 shows the timer
    // was not blocked.
    start("drain\n", 1000);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    int waits = 0;
    // At least 5 calls show that the wait handler runs again and again during one wait, not only
    // once.
    client_->setWaitHandler([&] { ++waits; });
    EXPECT_THROW(login(), SocketError);
    EXPECT_GE(ticks, 5);
    EXPECT_GE(waits, 5);
}

struct Cancelled {};

// An exception from the wait handler ends the wait at once and drops the
// connection; an operation asked for from inside the wait is refused.
TEST_F(ScriptedTest, TheWaitHandlerCanEndAWaitButNotReenterTheClient) {
    // A 60 s time-out, so only the handler's exception can end this wait in time.
    start(kLogin + "expect CWD\ndrain\n", 60000);
    login();
    std::string refused;
    int waits = 0;
    client_->setWaitHandler([&] {
        // On the first call the handler tries a nested command and keeps its refusal text;
        // catching it keeps the refusal from ending the wait.
        if (++waits == 1) {
            try {
                client_->makeDir("other");
            } catch (const Error& e) {
                refused = e.what();
            }
        }
        // The fifth call throws, which must end the wait at once.
        if (waits == 5) throw Cancelled{};
    });
    EXPECT_THROW(client_->changeDir("dir"), Cancelled);
    EXPECT_EQ(waits, 5);
    EXPECT_EQ(refused, "O cliente FTP est\xE1 ocupado com outro comando.");
    EXPECT_FALSE(client_->connected());
    // The log has the CWD but no MKD, so the nested call sent nothing.
    EXPECT_EQ(finish(), plus(kLoginLog, {"CWD dir"}));
}

// A reply waiting before a command is sent means the session is out of step:
// the connection is dropped and the command is never sent.
TEST_F(ScriptedTest, AReplyNoCommandAskedForDropsTheConnection) {
    // First case: two 250 lines in one write, one of which answers CWD a and one is left over.
    // Second case: a 200 that arrives 0.2 s after the answer to CWD a.
    const std::string cases[] = {
        "expect CWD\nraw 250 ok\\r\\n250 ok\\r\\n\ndrain\n",  // a reply twice
        "expect CWD\nsend 250 ok\nsleep 0.2\nsend 200 unasked\nsleep 0.3\ndrain\n",  // an
                                                                                     // unsolicited
                                                                                     // one
    };
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        // Each round starts a new server and a new client.
        start(kLogin + script);
        login();
        client_->changeDir("a");
        // qWait runs the event loop for 400 ms, so the unasked reply due at 0.2 s has arrived
        // before the next command.
        if (script.find("sleep") != std::string::npos) QTest::qWait(400);
        try {
            client_->changeDir("b");
            ADD_FAILURE() << "second CWD accepted";
        } catch (const SocketError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "O servidor FTP mandou uma resposta que nenhum comando pediu", 0),
                      0u)
                << e.what();
        }
        EXPECT_FALSE(client_->connected());
        // The log ends at CWD a, so the second CWD was never sent.
        EXPECT_EQ(finish(), plus(kLoginLog, {"CWD a"}));
    }
}

// A data connection the server takes but never reads: the store ends at its
// own deadline, long before the time-out per wait.
TEST_F(ScriptedTest, AStoreThatNeverEndsIsCutAtItsDeadline) {
    // A 60 s time-out per wait but a 1 s transfer time-out, so only the store's own deadline can
    // end it in time.
    start(kLogin + kStorStart + "drain\n", 60000, 1000);
    login();
    try {
        // 64 × 1024 × 1024 = 67,108,864 bytes, far more than socket buffers can take while the
        // server reads nothing.
        client_->put(bigFile(64 * 1024 * 1024), "p.jpg");
        FAIL() << "put accepted";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kTimedOut);
        EXPECT_STREQ(e.what(),
                     "Tempo esgotado: o arquivo n\xE3o foi gravado no servidor FTP em 1 s.");
    }
    EXPECT_FALSE(client_->connected());
}

TEST_F(ScriptedTest, StoreSendsPortThenStorAndTheBytes) {
    // recv reads the data connection to its end, and the log records how many bytes arrived.
    start(kLogin + kStorStart + "recv\nsend 226 done\ndrain\n");
    login();
    std::vector<std::int64_t> counts;
    client_->setWorkHandler([&](std::int64_t count) { counts.push_back(count); });
    client_->put(bigFile(200000), "p.jpg");
    // ASSERT stops the test before counts.back() could read an empty vector.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 200000);
    EXPECT_TRUE(client_->connected());
    // PORT comes before STOR, and the server got all 200000 bytes.
    EXPECT_EQ(finish(), plus(kLoginLog, {"PORT", "STOR p.jpg", "DATA 200000"}));
}

TEST_F(ScriptedTest, RefusedCallsSendNothing) {
    start(kLogin + "drain\n");
    login();
    local_.write("ok.jpg", "x");
    EXPECT_THROW(client_->put(local_.file("missing.jpg"), "p.jpg"), Error);
    // The path of a directory, not of a file.
    EXPECT_THROW(client_->put(local_.path(), "p.jpg"), Error);
    EXPECT_THROW(client_->put(local_.file("ok.jpg"), "p.jpg\nDELE q"), Error);
    EXPECT_THROW(client_->changeDir("a\r\nRMD b"), Error);
    EXPECT_THROW(client_->makeDir("a\x01"), Error);
    // Only the login is logged, so none of the refused calls sent anything.
    EXPECT_EQ(finish(), kLoginLog);
}

// A short listing in active mode: the server connects, sends it, closes and
// tells the end together with the start, before the client took the
// connection. The listing is read, not a failure with "226".
TEST_F(ScriptedTest, AListingEndedBeforeItsConnectionWasTakenIsRead) {
    start(kLogin +
          "expect PORT\nsend 200 ok\nexpect NLST\nconnect\ndata 12\\r\\n13\\r\\n\nclosedata\n"
          "raw 150 here\\r\\n226 done\\r\\n\ndrain\n");
    login();
    try {
        // Wrapped so that an Error becomes a test failure that shows its message instead of ending
        // the test.
        EXPECT_EQ(client_->listNames("/fotos", 1024), "12\r\n13\r\n");
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(client_->connected());
    EXPECT_EQ(finish(), plus(kLoginLog, {"PORT", "NLST /fotos"}));
}

// The PORT address is the control connection's own, and a data connection
// from another address is turned away while the server's is taken.
TEST_F(ScriptedTest, DataConnectionOnlyFromTheServersAddress) {
    start(kLogin + "expect PORT 127,0,0,1,\nsend 200 ok\nexpect STOR\nsend 150 go\n"
                   "connect-from 127.0.0.2\nsleep 0.2\nconnect\nrecv\nsend 226 done\ndrain\n");
    login();
    client_->put(bigFile(1000), "p.jpg");
    // "DATA 1000" shows the file came over the server's own connection.
    EXPECT_EQ(finish(), plus(kLoginLog, {"PORT", "STOR p.jpg", "DATA 1000"}));
}

// One store that must fail, and whether the session may stay open after it.
struct StoreFailure {
    const char* name;
    std::string script;  // after the login
    int code;            // 0: a SocketError is expected
    bool connectedAfter;
};

// Case names, not bytes, in test output.
void PrintTo(const StoreFailure& c, std::ostream* os) { *os << c.name; }

class StoreFailures : public ScriptedTest, public testing::WithParamInterface<StoreFailure> {};

TEST_P(StoreFailures, FailAndLeaveTheConnectionConsistent) {
    // A 500 ms time-out, so failures that end in a time-out finish quickly.
    start(kLogin + GetParam().script, 500);
    login();
    try {
        // 8 MiB, more than socket buffers can hold, so "ServerStopsReading" blocks the sender.
        client_->put(bigFile(8 * 1024 * 1024), "p.jpg");
        FAIL() << "put accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.what();
    } catch (const SocketError& e) {
        EXPECT_EQ(GetParam().code, 0) << e.what();
    }
    // Failures reported by a reply leave the session in step and connected; broken or timed-out
    // connections drop it.
    EXPECT_EQ(client_->connected(), GetParam().connectedAfter);
}

// Refusals of PORT or STOR; a 425 after the 150, sent apart or in the same packet; no data
// connection after the 150; a final 552; a 426 after 100000 bytes; the control connection closed
// mid-transfer; and a server that stops reading for 3 s, longer than the 500 ms time-out.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreFailures,
    testing::Values(
        StoreFailure{"PortRefused", "expect PORT\nsend 500 no active mode\ndrain\n", 500, true},
        StoreFailure{"StorRefused552",
                     "expect PORT\nsend 200 ok\nexpect STOR\nsend 552 Quota exceeded.\ndrain\n",
                     552, true},
        StoreFailure{"After150Then425",
                     "expect PORT\nsend 200 ok\nexpect STOR\nsend 150 go\nsleep 0.1\nsend 425 "
                     "Cannot open data connection.\ndrain\n",
                     425, true},
        StoreFailure{"After150And425InOnePacket",
                     "expect PORT\nsend 200 ok\nexpect STOR\nraw 150 go\\r\\n425 No data "
                     "connection.\\r\\n\ndrain\n",
                     425, true},
        StoreFailure{"After150NoDataConnection",
                     "expect PORT\nsend 200 ok\nexpect STOR\nsend 150 go\ndrain\n", 0, false},
        StoreFailure{"FinalReply552", kStorStart + "recv\nsend 552 Disk full\ndrain\n", 552, true},
        StoreFailure{"DataClosedMidway",
                     kStorStart + "recv 100000\nsend 426 Transfer aborted\ndrain\n", 426, true},
        StoreFailure{"ControlClosedMidway", kStorStart + "recv 100000\nclose\n", 0, false},
        StoreFailure{"ServerStopsReading", kStorStart + "sleep 3\n", 0, false}),
    [](const testing::TestParamInfo<StoreFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta
