// The client against a real FTP server (pyftpdlib) on loopback.
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/qt/ftp/qt_ftp_client.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::FtpTestServer;
using test::TempDir;

// Handed to every client in this file as the first FtpSettings field, the per-wait time-out in
// milliseconds, so a server that stops answering fails a test within seconds instead of hanging
// it.
constexpr int kTimeoutMs = 5000;

// Deterministic pseudo-random bytes: each byte comes from one step of a linear congruential
// generator with a fixed seed, so the same size always yields the same content and a test can
// rebuild the expected file. Varied bytes, unlike a constant fill, show a dropped, repeated or
// shifted chunk. Size 0 gives an empty string.
std::string patternBytes(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        // Only the top 8 bits of the 32-bit state are kept, because the low bits of such a
        // generator repeat with a short period.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Each test gets a fresh served root (home_/site) with its own pyftpdlib process and a second
// directory for the local files to upload. Members are built in declaration order and destroyed in
// reverse, so the client goes before the server and both before the directories.
class PyftpdlibTest : public testing::Test {
protected:
    void SetUp() override {
        // The server is handed this directory as its root, so it must exist before the start;
        // tests check uploads by reading files under it.
        std::filesystem::create_directory(home_.file("site"));
        // Wrapped so that a failed start stops SetUp, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(server_.startPyftpdlib("fotos", "s3nha", home_.file("site")));
    }
    // Tests of failing logins call connect directly so they can pass other credentials.
    void login() { client_.connect(server_.hostname(), "fotos", "s3nha"); }

    TempDir home_;
    TempDir local_;
    FtpTestServer server_;
    QtFtpClient client_{FtpSettings{kTimeoutMs}};
};

TEST_F(PyftpdlibTest, LogsInMakesAndEntersDirectories) {
    login();
    EXPECT_TRUE(client_.connected());
    client_.makeDir("123");
    client_.changeDir("123");
    client_.makeDir("thumbs");
    // An absolute path resolves against the served root, so it lands on site/123/thumbs on disk.
    client_.changeDir("/123/thumbs");
    EXPECT_TRUE(std::filesystem::is_directory(home_.file("site/123/thumbs")));
}

TEST_F(PyftpdlibTest, RefusedDirectoryCarriesTheReplyAndKeepsTheConnection) {
    login();
    try {
        client_.changeDir("missing");
        FAIL() << "CWD accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 550);
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the reply code and a space.
        EXPECT_EQ(std::string(e.what()).rfind("550 ", 0), 0u) << e.what();
    }
    // A refused command must leave the session usable; the MKD, the duplicate MKD and the CWD
    // below show the server still answers in step.
    EXPECT_TRUE(client_.connected());
    client_.makeDir("missing");
    // The directory now exists, so the same MKD is refused by the server.
    EXPECT_THROW(client_.makeDir("missing"), FtpReplyError);
    client_.changeDir("missing");
}

TEST_F(PyftpdlibTest, WrongPasswordFailsWithTheReplyAndDisconnects) {
    try {
        client_.connect(server_.hostname(), "fotos", "wrong-secret");
        FAIL() << "login accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 530);
        EXPECT_EQ(std::string(e.what()).rfind("530 ", 0), 0u) << e.what();
        // The password must never appear in the error text.
        EXPECT_EQ(std::string(e.what()).find("wrong-secret"), std::string::npos);
    }
    EXPECT_FALSE(client_.connected());
    // A failed login leaves the client disconnected but reusable.
    login();  // the same client can log in afterwards
    EXPECT_TRUE(client_.connected());
}

TEST_F(PyftpdlibTest, StoresFilesByteForByteAndReportsRisingCounts) {
    // 0 and 1 cover the empty and the one-byte file; 700000 is big enough to be sent in several
    // pieces.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{700000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = patternBytes(size);
        local_.write("photo.jpg", bytes);
        std::vector<std::int64_t> counts;
        // The handler is replaced each round, so each put reports into this round's vector.
        client_.setWorkHandler([&](std::int64_t count) { counts.push_back(count); });
        // Logs in only on the first round; later rounds reuse the same session.
        if (!client_.connected()) login();
        client_.put(local_.file("photo.jpg"), "photo-" + std::to_string(size) + ".jpg");
        EXPECT_EQ(test::readFile(home_.file("site/photo-" + std::to_string(size) + ".jpg")), bytes);
        // Each report must be strictly larger than the one before.
        for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i - 1], counts[i]);
        // No count is required for the empty file, since it may produce no report at all.
        if (size > 0) {
            ASSERT_FALSE(counts.empty());
            EXPECT_EQ(counts.back(), static_cast<std::int64_t>(size));
        }
        if (size == 700000) {
            EXPECT_GT(counts.size(), 2u);
        }
    }
    EXPECT_TRUE(client_.connected());
}

TEST_F(PyftpdlibTest, StoresIntoTheCurrentDirectoryAndReplacesAnOldFile) {
    login();
    client_.makeDir("7");
    client_.changeDir("7");
    local_.write("a.gif", "first version");
    client_.put(local_.file("a.gif"), "a.gif");
    local_.write("a.gif", "second");
    client_.put(local_.file("a.gif"), "a.gif");
    // "second" is shorter than "first version", so a leftover tail of the old file would show
    // here.
    EXPECT_EQ(test::readFile(home_.file("site/7/a.gif")), "second");
}

TEST_F(PyftpdlibTest, MissingLocalFileFailsNamingItAndKeepsTheSession) {
    login();
    const std::string missing = local_.file("n\xC3\xA3o-existe.jpg");
    try {
        client_.put(missing, "x.jpg");
        FAIL() << "put of a missing file";
    } catch (const FtpReplyError&) {
        FAIL() << "a command was sent";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("n\xE3o-existe.jpg"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(client_.connected());
    // Nothing was stored under the remote name.
    EXPECT_FALSE(std::filesystem::exists(home_.file("site/x.jpg")));
    local_.write("ok.jpg", "ok");
    client_.put(local_.file("ok.jpg"), "ok.jpg");
}

TEST_F(PyftpdlibTest, WorkHandlerExceptionAbortsAndLeavesAReusableClient) {
    struct Cancelled {};
    login();
    // 2,000,000 bytes, so the handler runs while the upload is still under way.
    local_.write("big.jpg", patternBytes(2000000));
    client_.setWorkHandler([](std::int64_t) { throw Cancelled{}; });
    // The handler's own exception type comes out of put unchanged, and the session is dropped.
    EXPECT_THROW(client_.put(local_.file("big.jpg"), "big.jpg"), Cancelled);
    EXPECT_FALSE(client_.connected());

    // nullptr clears the handler, so the second upload runs without reports.
    client_.setWorkHandler(nullptr);
    login();
    client_.put(local_.file("big.jpg"), "big2.jpg");
    EXPECT_EQ(test::readFile(home_.file("site/big2.jpg")), patternBytes(2000000));
}

// Two sessions storing at once in active mode, in the order that upload runs
// with several sessions meet all the time: one session's store has ended;
// while another's data goes out, the first asks for its next data connection.
// Both files must arrive whole and both stores be answered (a server that
// took the second's data connection for the first's old one stops reading it,
// and the second waits for its reply until the time-out).
TEST_F(PyftpdlibTest, TwoSessionsStoringAtOnceInActiveModeBothGetTheirFilesStored) {
    // A second client with its own control connection to the same server.
    QtFtpClient other{FtpSettings{kTimeoutMs}};
    login();
    other.connect(server_.hostname(), "fotos", "s3nha");
    const std::string small = patternBytes(3000);
    const std::string large = patternBytes(300000);
    local_.write("small.jpg", small);
    local_.write("large.jpg", large);
    // client_ finishes one store first, so its next store comes after an ended one, the order
    // described above.
    client_.put(local_.file("small.jpg"), "first.jpg");

    // Counts the calls of other's handler; only the first call starts the nested store.
    int storedMeanwhile = 0;
    other.setWorkHandler([&](std::int64_t) {
        // Runs client_'s whole store from inside other's progress report, while other's data
        // connection is still sending.
        if (storedMeanwhile++ == 0) client_.put(local_.file("small.jpg"), "meanwhile.jpg");
    });
    other.put(local_.file("large.jpg"), "large.jpg");

    // A second report after the nested store shows that other's transfer went on afterwards
    // instead of ending in one piece.
    EXPECT_GT(storedMeanwhile, 1) << "the large file went out in one piece";
    EXPECT_EQ(test::readFile(home_.file("site/large.jpg")), large);
    EXPECT_EQ(test::readFile(home_.file("site/meanwhile.jpg")), small);
    EXPECT_TRUE(client_.connected());
    EXPECT_TRUE(other.connected());
}

TEST_F(PyftpdlibTest, ConnectedTurnsFalseWhenTheServerGoes) {
    login();
    ASSERT_TRUE(client_.connected());
    // Killing the server closes its side of the connection; the client is expected to notice
    // without sending anything.
    server_.kill();
    bool connected = true;
    // Polls at most 500 times 10 ms, about 5 s, and stops at the first false.
    for (int i = 0; i < 500 && connected; ++i) {
        connected = client_.connected();
        if (connected) QThread::msleep(10);
    }
    EXPECT_FALSE(connected);
    local_.write("a.jpg", "a");
    // A put on the dead session must throw instead of hanging.
    EXPECT_THROW(client_.put(local_.file("a.jpg"), "a.jpg"), Error);
}

TEST_F(PyftpdlibTest, DisconnectClosesTheSession) {
    login();
    client_.disconnect();
    EXPECT_FALSE(client_.connected());
    // A second disconnect on a closed session is accepted without effect.
    client_.disconnect();
    EXPECT_THROW(client_.changeDir("x"), Error);
}

// Refused before anything goes out: the server's directory stays as it was
// and the session goes on.
TEST_F(PyftpdlibTest, ControlBytesInArgumentsAreRefused) {
    login();
    local_.write("a.jpg", "a");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each case puts CR, LF, DEL or NUL into an argument. The MKD string is built with an explicit
    // length of 6 so that it keeps the NUL, which the char pointer constructor would treat as the
    // end.
    const std::vector<Case> cases{
        {"line feed in a remote file name",
         [&] { client_.put(local_.file("a.jpg"), "a.jpg\r\nDELE x"); }},
        {"bare line feed", [&] { client_.put(local_.file("a.jpg"), "a\n.jpg"); }},
        {"DEL", [&] { client_.put(local_.file("a.jpg"), "a\x7F.jpg"); }},
        {"CWD", [&] { client_.changeDir("dir\nMKD evil"); }},
        {"MKD", [&] { client_.makeDir(std::string("evil\0x", 6)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const FtpReplyError& e) {
            // A server reply would mean the tainted command reached the server.
            ADD_FAILURE() << "sent: " << e.what();
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("caractere de controle"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(client_.connected());
    }
    // An empty site shows that none of the commands, including the injected DELE and MKD, reached
    // the server.
    EXPECT_TRUE(std::filesystem::is_empty(home_.file("site")));
    // The session still stores after the refusals.
    client_.put(local_.file("a.jpg"), "a.jpg");
}

TEST_F(PyftpdlibTest, ControlBytesInTheLoginAreRefusedBeforeConnecting) {
    // The control bytes sit in the user name; the login must fail before a connection is opened.
    EXPECT_THROW(client_.connect(server_.hostname(), "fotos\r\nSITE x", "s3nha"), Error);
    try {
        client_.connect(server_.hostname(), "fotos", "s3nha\nsecret");
        FAIL() << "accepted";
    } catch (const Error& e) {
        // "secret" occurs only after the line feed in the password, so finding it would mean the
        // password leaked into the message.
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client_.connected());
}

// Host names and ports, without a name service (no traffic may leave loopback).
TEST(FtpConnect, NetworkFailuresCarrySocketCodes) {
    QtFtpClient client{FtpSettings{kTimeoutMs}};
    QTcpServer probe;
    // Port 0 makes the system pick a free port, which the test then closes so that nothing listens
    // on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The host field carries host:port, and the port is taken from the probe.
    const std::string closedPort = "127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    try {
        client.connect(closedPort, "u", "p");
        FAIL() << "connected to a closed port";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kConnectionRefused) << e.what();
        // The user reads it (the connection check, a row's tooltip): Portuguese, naming the
        // address.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "N\xE3o foi poss\xEDvel conectar a " + closedPort + ": ", 0),
                  0u)
            << e.what();
    }
    try {
        // An empty host name must fail as host-not-found without a name lookup.
        client.connect("", "u", "p");
        FAIL() << "connected to an empty host name";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kHostNotFound) << e.what();
    }
    // An empty port, a non-numeric port, port 0 and 65536, one past the 16-bit range, are all
    // refused.
    for (const char* bad : {"127.0.0.1:", "127.0.0.1:x21", "127.0.0.1:0", "127.0.0.1:65536"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(client.connect(bad, "u", "p"), Error);
    }
    EXPECT_FALSE(client.connected());
}

}  // namespace
}  // namespace pelicarta
