// Explicit FTPS and passive mode against real servers on loopback: pyftpdlib
// (its TLS handler, with a self-signed certificate made here) and the
// scripted server for passive replies a real server will not give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftp/ftp_certificate_check.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::FtpTestServer;
using test::TempDir;

// The per-wait time-out in milliseconds, the first FtpSettings field, for every client built here.
constexpr int kTimeoutMs = 5000;
const char* const kUser = "fotos";
// The server logs the PASS argument, so the expected logs below contain this password.
const char* const kPassword = "s3nha";

// Bytes from a linear congruential generator whose top byte is kept at each step; the seed lets
// different files differ, while the same size and seed always give the same bytes.
std::string patternBytes(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// A settings object with the given security, data mode and host-to-fingerprint trust map; the
// default empty map trusts no host.
FtpSettings settingsFor(FtpSecurity security, FtpDataMode mode,
                        std::map<std::string, std::string> trusted = {}) {
    FtpSettings settings{kTimeoutMs};
    settings.security = security;
    settings.dataMode = mode;
    settings.trustedFingerprints = std::move(trusted);
    return settings;
}

// Splits on '\n'; a trailing newline adds no empty last line, since getline stops at the end of
// input.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Drops the PORT line's address (it changes with every run).
std::vector<std::string> withoutAddresses(std::vector<std::string> log) {
    // Matches only lines that begin with "PORT ".
    for (std::string& line : log)
        if (line.rfind("PORT ", 0) == 0) line = "PORT";
    return log;
}

// Every file under `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
    // Keys are paths relative to root, for example "42/thumbs/foto-0.jpg", so two trees compare by
    // names and bytes; empty directories don't appear.
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[std::filesystem::relative(entry.path(), root).string()] =
                test::readFile(entry.path().string());
    return out;
}

// What one photo of a run does: its gallery directory, the photo, the
// thumbnail directory and the thumbnail, each directory made on first use.
void storeLikeARun(FtpClient& client, const TempDir& local, int photos) {
    // Photo i is 60000 + 777·i bytes with seed 10 + i, and its thumbnail 6000 + i bytes with seed
    // 500 + i (i = 2 gives 61554 and 6002). Both go out as foto-i.jpg in different directories, so
    // each photo adds two files. The directories are made only for i = 0, since they then exist.
    for (int i = 0; i < photos; ++i) {
        const std::string n = std::to_string(i);
        local.write("photo.jpg", patternBytes(60000 + static_cast<std::size_t>(i) * 777, 10 + i));
        local.write("thumb.jpg", patternBytes(6000 + static_cast<std::size_t>(i), 500 + i));
        if (i == 0) client.makeDir("/42");
        client.changeDir("/42");
        client.put(local.file("photo.jpg"), "foto-" + n + ".jpg");
        if (i == 0) client.makeDir("/42/thumbs");
        client.changeDir("/42/thumbs");
        client.put(local.file("thumb.jpg"), "foto-" + n + ".jpg");
    }
}

class TlsServer : public testing::Test {
protected:
    // The server is not started here; each test calls startServer with its own options.
    void SetUp() override {
        std::filesystem::create_directory(home_.file("site"));
        certificate_ = test::makeSelfSignedCertificate(dir_, "server");
        fingerprint_ = test::certificateFingerprint(certificate_);
        // The helper's fingerprint must already be in normal form, so the expected values below
        // can be compared byte for byte.
        ASSERT_EQ(normalFingerprint(fingerprint_), fingerprint_);
    }
    void startServer(std::vector<std::string> options = {}) {
        // The caller's options come first, followed by the TLS certificate and the command log.
        options.insert(options.end(), {"--tls", certificate_, "--log", dir_.file("commands.log")});
        ASSERT_NO_FATAL_FAILURE(
            server_.startPyftpdlib(kUser, kPassword, home_.file("site"), options));
    }
    // Read after the client disconnects, with PORT addresses removed.
    std::vector<std::string> log() const {
        return withoutAddresses(lines(test::readFile(dir_.file("commands.log"))));
    }
    // Trusts this test's certificate for the host 127.0.0.1.
    std::map<std::string, std::string> trustThisServer() const {
        return {{"127.0.0.1", fingerprint_}};
    }
    std::unique_ptr<FtpClient> tlsClient(FtpDataMode mode) {
        return std::make_unique<QtFtpClient>(
            settingsFor(FtpSecurity::ExplicitTls, mode, trustThisServer()));
    }

    TempDir dir_;
    TempDir home_;
    TempDir local_;
    FtpTestServer server_;
    std::string certificate_;
    std::string fingerprint_;
};

struct ModeCase {
    const char* name;
    FtpDataMode mode;
    // Empty where a test does not check the commands.
    std::vector<std::string> firstStore;  // the commands of the first put
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class FtpsModes : public TlsServer, public testing::WithParamInterface<ModeCase> {};

// The whole login goes encrypted, the data connections too (the server
// wraps them in TLS after PROT P, so a plain byte would break the store).
TEST_P(FtpsModes, StoreFilesByteForByte) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    QtFtpClient client(settingsFor(FtpSecurity::ExplicitTls, GetParam().mode, trustThisServer()));
    client.connect(server_.hostname(), kUser, kPassword);
    ASSERT_TRUE(client.connected());
    // Three sizes on one control connection make three data connections, hence the count of 3
    // below.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{700000}}) {
        SCOPED_TRACE(size);
        const std::string name = "photo-" + std::to_string(size) + ".jpg";
        local_.write(name, patternBytes(size, 7));
        // Reset each round; for the empty file the last count must be 0, either never reported or
        // reported as 0.
        std::int64_t last = 0;
        client.setWorkHandler([&](std::int64_t count) { last = count; });
        client.put(local_.file(name), name);
        EXPECT_EQ(test::readFile(home_.file("site/" + name)).size(), size);
        EXPECT_EQ(test::readFile(home_.file("site/" + name)), patternBytes(size, 7));
        EXPECT_EQ(last, static_cast<std::int64_t>(size));
    }
    client.disconnect();

    // AUTH TLS comes before USER, so the credentials go encrypted; PBSZ 0 and PROT P follow the
    // login.
    std::vector<std::string> expected{"AUTH TLS", "USER fotos", "PASS s3nha", "PBSZ 0",
                                      "PROT P",   "TYPE I",     "SYST"};
    expected.insert(expected.end(), GetParam().firstStore.begin(), GetParam().firstStore.end());
    std::vector<std::string> got = log();
    // Each data connection resumed the control connection's TLS session,
    // which servers such as vsftpd insist on.
    const auto dataTls =
        std::erase_if(got, [](const std::string& line) { return line == "DATA-TLS reused=1"; });
    EXPECT_EQ(dataTls, 3u);
    // ASSERT first, so the slice below stays within got.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(expected.size())),
        expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpsModes,
    testing::Values(ModeCase{"Active", FtpDataMode::Active, {"PORT", "STOR photo-0.jpg"}},
                    ModeCase{"Passive", FtpDataMode::Passive, {"EPSV", "STOR photo-0.jpg"}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The same work stores the same files, whatever the security and the mode.
TEST_F(TlsServer, FtpsStoresWhatAPlainRunStores) {
    // A plain server and client run the same work first, giving the reference tree.
    TempDir plainHome;
    std::filesystem::create_directory(plainHome.file("site"));
    FtpTestServer plainServer;
    ASSERT_NO_FATAL_FAILURE(plainServer.startPyftpdlib(kUser, kPassword, plainHome.file("site")));
    QtFtpClient plain{FtpSettings{kTimeoutMs}};
    plain.connect(plainServer.hostname(), kUser, kPassword);
    storeLikeARun(plain, local_, 3);

    ASSERT_NO_FATAL_FAILURE(startServer());
    for (FtpDataMode mode : {FtpDataMode::Active, FtpDataMode::Passive}) {
        // Cleared each round, since storeLikeARun makes /42 and /42/thumbs on its first photo and
        // MKD of an existing directory fails.
        std::filesystem::remove_all(home_.file("site/42"));
        QtFtpClient tls(settingsFor(FtpSecurity::ExplicitTls, mode, trustThisServer()));
        tls.connect(server_.hostname(), kUser, kPassword);
        storeLikeARun(tls, local_, 3);
        EXPECT_EQ(tree(home_.file("site")), tree(plainHome.file("site")));
        // 3 photos × 2 files = 6.
        EXPECT_EQ(tree(home_.file("site")).size(), 6u);
    }
}

// The server's --sessions log: the sessions of the tickets each control
// connection issued, and the session each data connection resumed, by the
// control connection's client port.
struct TlsSessionLog {
    // control maps each control connection's client port to the digests of the sessions it issued;
    // data lists, per data connection, that port and the digest it resumed.
    std::map<int, std::set<std::string>> control;
    std::vector<std::pair<int, std::string>> data;
};

// Each line is read as a kind, a port and a digest field; CONTROL fields hold comma-separated
// digests. Lines of any other kind, or lines that fail to parse and leave the kind empty, are
// skipped.
TlsSessionLog readSessions(const std::string& path) {
    TlsSessionLog out;
    for (const std::string& line : lines(test::readFile(path))) {
        std::istringstream in(line);
        std::string kind, digests;
        int port = 0;
        in >> kind >> port >> digests;
        if (kind == "DATA") {
            out.data.emplace_back(port, digests);
        } else if (kind == "CONTROL") {
            std::istringstream list(digests);
            for (std::string d; std::getline(list, d, ',');) out.control[port].insert(d);
        }
    }
    return out;
}

// Every data connection resumed a session of its own control connection,
// and no two control connections share one.
void expectEachResumedItsControlSession(const TlsSessionLog& log) {
    // Each data connection's port must be a known control port, and its digest one of that control
    // connection's.
    for (const auto& [port, digest] : log.data) {
        SCOPED_TRACE("data connection of control port " + std::to_string(port));
        ASSERT_EQ(log.control.count(port), 1u);
        EXPECT_EQ(log.control.at(port).count(digest), 1u) << digest;
    }
    // Checks every ordered pair of control connections, so no digest is shared in either
    // direction.
    for (const auto& [port, digests] : log.control) {
        for (const auto& [other, otherDigests] : log.control) {
            if (port == other) continue;
            for (const std::string& d : digests) EXPECT_EQ(otherDigests.count(d), 0u) << d;
        }
    }
}

// For each control port, the number of data connections logged for it.
std::map<int, int> dataConnectionsByControl(const TlsSessionLog& log) {
    std::map<int, int> out;
    for (const auto& entry : log.data) ++out[entry.first];
    return out;
}

class DataTlsResumption : public TlsServer, public testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        TlsServer::SetUp();
        // The sessions log is turned on for every test of this fixture.
        ASSERT_NO_FATAL_FAILURE(startServer({"--sessions", dir_.file("sessions.log")}));
    }
    TlsSessionLog sessions() const { return readSessions(dir_.file("sessions.log")); }
};

// Many stores on one control connection: every data connection, each with a
// TLS context of its own, resumes the control connection's session, none a
// session of an earlier data connection.
TEST_P(DataTlsResumption, ManyStoresAllResumeTheControlSession) {
    auto client = tlsClient(GetParam().mode);
    client->connect(server_.hostname(), kUser, kPassword);
    // 20 photos × 2 stores = 40 data connections, all on one control connection.
    storeLikeARun(*client, local_, 20);
    client->disconnect();

    EXPECT_EQ(tree(home_.file("site")).size(), 40u);
    const std::vector<std::string> got = log();
    EXPECT_EQ(std::count(got.begin(), got.end(), "DATA-TLS reused=1"), 40);
    const TlsSessionLog log = sessions();
    EXPECT_EQ(log.control.size(), 1u);
    EXPECT_EQ(log.data.size(), 40u);
    expectEachResumedItsControlSession(log);
}

// Two sessions at once, one of them logging in again: each data connection
// resumes the session of its own control connection, never one of the other
// session or of the connection before the new login.
TEST_P(DataTlsResumption, EachControlConnectionResumesItsOwnSession) {
    auto a = tlsClient(GetParam().mode);
    auto b = tlsClient(GetParam().mode);
    // Both sessions are open before any store, so their data connections alternate.
    a->connect(server_.hostname(), kUser, kPassword);
    b->connect(server_.hostname(), kUser, kPassword);
    const auto store = [this](FtpClient& client, const std::string& name) {
        // The seed is the name's length, 6 for each name here ("a0.jpg"), so all these files have
        // the same bytes.
        local_.write(name, patternBytes(20000, static_cast<std::uint32_t>(name.size())));
        client.put(local_.file(name), name);
    };
    for (int i = 0; i < 3; ++i) {
        store(*a, "a" + std::to_string(i) + ".jpg");
        store(*b, "b" + std::to_string(i) + ".jpg");
    }
    a->disconnect();
    // The new login makes a third control connection, whose data connections must not resume the
    // first one's session.
    a->connect(server_.hostname(), kUser, kPassword);
    for (int i = 3; i < 6; ++i) {
        store(*a, "a" + std::to_string(i) + ".jpg");
        store(*b, "b" + std::to_string(i) + ".jpg");
    }
    a->disconnect();
    b->disconnect();

    EXPECT_EQ(tree(home_.file("site")).size(), 12u);
    const std::vector<std::string> got = log();
    EXPECT_EQ(std::count(got.begin(), got.end(), "DATA-TLS reused=1"), 12);
    const TlsSessionLog log = sessions();
    ASSERT_EQ(log.control.size(), 3u);
    std::multiset<int> perControl;
    // Ports change with each run, so only the counts are compared: a's first connection 3, b 6,
    // and a's second 3.
    for (const auto& [port, count] : dataConnectionsByControl(log)) perControl.insert(count);
    EXPECT_EQ(perControl, (std::multiset<int>{3, 3, 6}));
    expectEachResumedItsControlSession(log);
}

INSTANTIATE_TEST_SUITE_P(Table, DataTlsResumption,
                         testing::Values(ModeCase{"Active", FtpDataMode::Active, {}},
                                         ModeCase{"Passive", FtpDataMode::Passive, {}}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

struct TrustCase {
    const char* name;
    std::map<std::string, std::string> trusted;  // "{fp}" stands for the server's fingerprint
    bool accepted;
    bool changed;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class Trust : public TlsServer, public testing::WithParamInterface<TrustCase> {};

// A refused certificate ends the connection before the user name goes out.
TEST_P(Trust, TheSelfSignedCertificateOnlyWithItsFingerprint) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    std::map<std::string, std::string> trusted;
    // The fingerprint of a second certificate that is never served, used as the trusted value that
    // no longer matches.
    const std::string other =
        test::certificateFingerprint(test::makeSelfSignedCertificate(dir_, "other"));
    for (const auto& [host, value] : GetParam().trusted) {
        std::string fp = value;
        if (fp == "{fp}") fp = fingerprint_;
        // The same fingerprint with the colons removed and in lower case; accepting it shows that
        // the client compares in a normal form.
        if (fp == "{fp-plain}") {
            fp = fingerprint_;
            std::erase(fp, ':');
            // Cast to unsigned char before tolower, whose behaviour is undefined for negative char
            // values.
            for (char& c : fp) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (fp == "{other}") fp = other;
        trusted[host] = fp;
    }
    QtFtpClient client(settingsFor(FtpSecurity::ExplicitTls, FtpDataMode::Active, trusted));
    // Accepted cases end here; the rest expect a certificate error.
    if (GetParam().accepted) {
        client.connect(server_.hostname(), kUser, kPassword);
        EXPECT_TRUE(client.connected());
        return;
    }
    try {
        client.connect(server_.hostname(), kUser, kPassword);
        FAIL() << "certificate accepted";
    } catch (const FtpCertificateError& e) {
        const std::string text = e.what();
        // The error carries the fingerprint of the certificate served, also when another one was
        // trusted.
        EXPECT_EQ(e.fingerprint(), fingerprint_);
        EXPECT_EQ(e.changed(), GetParam().changed);
        EXPECT_NE(text.find(fingerprint_), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
        if (GetParam().changed) {
            EXPECT_NE(text.find("MUDOU"), std::string::npos) << text;
            // For a changed certificate, the text also names the fingerprint that was trusted.
            EXPECT_NE(text.find(other), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("\xE9 autoassinado"), std::string::npos) << text;
        }
    }
    EXPECT_FALSE(client.connected());
    // The server logged only AUTH TLS, so USER never went out.
    EXPECT_EQ(log(), std::vector<std::string>{"AUTH TLS"});
}

// No trust at all; trust stored for another host only; the right fingerprint, as is or in plain
// lower case; and a different stored fingerprint, which is reported as changed.
INSTANTIATE_TEST_SUITE_P(
    Table, Trust,
    testing::Values(
        TrustCase{"NothingTrusted", {}, false, false},
        TrustCase{"TrustedForAnotherHost", {{"ftp.example.com", "{fp}"}}, false, false},
        TrustCase{"Trusted", {{"127.0.0.1", "{fp}"}}, true, false},
        TrustCase{"TrustedWrittenPlainInLowerCase", {{"127.0.0.1", "{fp-plain}"}}, true, false},
        TrustCase{"FingerprintChanged", {{"127.0.0.1", "{other}"}}, false, true}),
    [](const testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

TEST_F(TlsServer, APlainClientStillWorksWithTheSameServer) {
    // The TLS-enabled server still takes a plain login and a plain store.
    ASSERT_NO_FATAL_FAILURE(startServer());
    QtFtpClient client{FtpSettings{kTimeoutMs}};
    client.connect(server_.hostname(), kUser, kPassword);
    local_.write("a.jpg", "plain bytes");
    client.put(local_.file("a.jpg"), "a.jpg");
    EXPECT_EQ(test::readFile(home_.file("site/a.jpg")), "plain bytes");
}

// A server without TLS: the connection ends at its refusal, before the user
// name goes out in clear.
TEST(FtpsRefused, AuthTlsRefusedSendsNoUserName) {
    TempDir dir;
    FtpTestServer server;
    ASSERT_NO_FATAL_FAILURE(server.startScripted(
        "send 220 ready\nexpect AUTH TLS\nsend 500 AUTH not understood\ndrain\n", dir));
    QtFtpClient client(settingsFor(FtpSecurity::ExplicitTls, FtpDataMode::Active));
    try {
        client.connect(server.hostname(), "u", "p");
        FAIL() << "connected";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 500);
        // The text names the refused command together with the server's reply.
        EXPECT_NE(std::string(e.what()).find("AUTH TLS): 500 AUTH not understood"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(client.connected());
    // Only AUTH TLS reached the server.
    EXPECT_EQ(server.finishAndLog(), std::vector<std::string>{"AUTH TLS"});
}

class PlainServer : public testing::Test {
protected:
    void startServer(std::vector<std::string> options) {
        // Unlike TlsServer, the served root is made here, so each test calls startServer exactly
        // once.
        std::filesystem::create_directory(home_.file("site"));
        options.insert(options.end(), {"--log", dir_.file("commands.log")});
        ASSERT_NO_FATAL_FAILURE(
            server_.startPyftpdlib(kUser, kPassword, home_.file("site"), options));
    }
    std::vector<std::string> log() const {
        return withoutAddresses(lines(test::readFile(dir_.file("commands.log"))));
    }

    TempDir dir_;
    TempDir home_;
    TempDir local_;
    FtpTestServer server_;
};

// With no option set, the commands are exactly those plain active FTP sent
// before the options existed.
TEST_F(PlainServer, DefaultSettingsSendThePlainActiveSequence) {
    ASSERT_NO_FATAL_FAILURE(startServer({}));
    QtFtpClient client{FtpSettings{kTimeoutMs}};
    client.connect(server_.hostname(), kUser, kPassword);
    storeLikeARun(client, local_, 2);
    client.disconnect();
    // MKD and CWD appear just as storeLikeARun calls them, and a PORT comes before each STOR.
    EXPECT_EQ(log(), (std::vector<std::string>{"USER fotos", "PASS s3nha", "TYPE I", "SYST",     //
                                               "MKD /42", "CWD /42", "PORT", "STOR foto-0.jpg",  //
                                               "MKD /42/thumbs", "CWD /42/thumbs", "PORT",
                                               "STOR foto-0.jpg",  //
                                               "CWD /42", "PORT", "STOR foto-1.jpg",
                                               "CWD /42/thumbs", "PORT", "STOR foto-1.jpg"}));
}

TEST_F(PlainServer, PassiveModeWorksWhereActiveIsRefused) {
    // --refuse-port makes the server refuse PORT, which the active client sees as 502.
    ASSERT_NO_FATAL_FAILURE(startServer({"--refuse-port"}));
    local_.write("a.jpg", patternBytes(100000, 3));

    QtFtpClient active{FtpSettings{kTimeoutMs}};
    active.connect(server_.hostname(), kUser, kPassword);
    try {
        active.put(local_.file("a.jpg"), "a.jpg");
        FAIL() << "PORT accepted";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 502) << e.what();
    }

    QtFtpClient passive(settingsFor(FtpSecurity::None, FtpDataMode::Passive));
    passive.connect(server_.hostname(), kUser, kPassword);
    passive.put(local_.file("a.jpg"), "a.jpg");
    EXPECT_EQ(test::readFile(home_.file("site/a.jpg")), patternBytes(100000, 3));
}

// A server that knows only PASV and names an address that is not its own
// (127.0.0.2 reaches nothing here): the client goes to the control
// connection's peer, and asks EPSV only once per connection.
TEST_F(PlainServer, PasvNamingAnotherAddressGoesToTheControlPeer) {
    ASSERT_NO_FATAL_FAILURE(startServer({"--no-epsv", "--masquerade", "127.0.0.2"}));
    QtFtpClient client(settingsFor(FtpSecurity::None, FtpDataMode::Passive));
    client.connect(server_.hostname(), kUser, kPassword);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        local_.write(name, name);
        client.put(local_.file(name), name);
        EXPECT_EQ(test::readFile(home_.file(std::string("site/") + name)), name);
    }
    client.disconnect();
    // One EPSV, then PASV for each store: once EPSV is refused, the client does not ask it again
    // on this connection.
    EXPECT_EQ(log(), (std::vector<std::string>{"USER fotos", "PASS s3nha", "TYPE I", "SYST", "EPSV",
                                               "PASV", "STOR a.jpg", "PASV", "STOR b.jpg"}));
}

// Passive replies a real server does not give on demand.
class ScriptedPassive : public testing::Test {
protected:
    // The fixed login script comes first, followed by the test's steps; the client logs in at once
    // and a 5000-byte p.jpg is ready to upload.
    void start(const std::string& script) {
        ASSERT_NO_FATAL_FAILURE(server_.startScripted(
            "send 220 ready\nexpect USER\nsend 331 pw\nexpect PASS\nsend 230 ok\n"
            "expect TYPE I\nsend 200 binary\nexpect SYST\nsend 215 UNIX\n" +
                script,
            dir_));
        client_ =
            std::make_unique<QtFtpClient>(settingsFor(FtpSecurity::None, FtpDataMode::Passive));
        client_->connect(server_.hostname(), "u", "p");
        local_.write("p.jpg", std::string(5000, 'x'));
    }
    std::vector<std::string> finish() {
        client_->disconnect();
        std::vector<std::string> log = server_.finishAndLog();
        // Skips the four login lines (USER, PASS, TYPE I, SYST).
        return std::vector<std::string>(log.begin() + 4, log.end());
    }

    TempDir dir_;
    TempDir local_;
    FtpTestServer server_;
    std::unique_ptr<QtFtpClient> client_;
};

TEST_F(ScriptedPassive, ExtendedPassiveNamesOnlyThePort) {
    // Here the server accepts the data connection the client opens.
    start("expect EPSV\nepsv\nexpect STOR\nsend 150 go\naccept\nrecv\nsend 226 done\ndrain\n");
    client_->put(local_.file("p.jpg"), "p.jpg");
    EXPECT_EQ(finish(), (std::vector<std::string>{"EPSV", "STOR p.jpg", "DATA 5000"}));
}

TEST_F(ScriptedPassive, PasvWithAnotherAddressGoesToThePeer) {
    start("expect EPSV\nsend 502 no\nexpect PASV\npasv 127.0.0.2\nexpect STOR\nsend 150 "
          "go\naccept\nrecv\n"
          "send 226 done\ndrain\n");
    client_->put(local_.file("p.jpg"), "p.jpg");
    EXPECT_EQ(finish(), (std::vector<std::string>{"EPSV", "PASV", "STOR p.jpg", "DATA 5000"}));
}

struct RefusalCase {
    const char* name;
    std::string script;
    int code;
    std::vector<std::string> log;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PassiveRefusals : public ScriptedPassive, public testing::WithParamInterface<RefusalCase> {};

// Nothing is stored, the reply's code goes with the error, and the session
// stays in step (the next command is answered).
TEST_P(PassiveRefusals, FailWithTheReply) {
    // A final CWD answered 250 shows that the session is still in step after the failure.
    start(GetParam().script + "expect CWD\nsend 250 ok\ndrain\n");
    try {
        client_->put(local_.file("p.jpg"), "p.jpg");
        FAIL() << "stored";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.what();
    }
    client_->changeDir("x");
    std::vector<std::string> expected = GetParam().log;
    expected.push_back("CWD x");
    EXPECT_EQ(finish(), expected);
}

// A 550 to EPSV ends the store without a PASV, unlike the 500 in the other cases. The others are a
// refused PASV, a 227 with no address, a 229 naming port 0 and a refused STOR. Each error carries
// the code of the reply that ended the store.
INSTANTIATE_TEST_SUITE_P(
    Table, PassiveRefusals,
    testing::Values(
        RefusalCase{"EpsvRefusedOtherwise", "expect EPSV\nsend 550 not here\n", 550, {"EPSV"}},
        RefusalCase{"PasvRefused",
                    "expect EPSV\nsend 500 what\nexpect PASV\nsend 425 no\n",
                    425,
                    {"EPSV", "PASV"}},
        RefusalCase{"PasvWithoutAnAddress",
                    "expect EPSV\nsend 500 what\nexpect PASV\nsend 227 Entering Passive Mode\n",
                    227,
                    {"EPSV", "PASV"}},
        RefusalCase{"EpsvWithoutAPort",
                    "expect EPSV\nsend 229 Extended Passive Mode (|||0|)\n",
                    229,
                    {"EPSV"}},
        RefusalCase{"StorRefused",
                    "expect EPSV\nepsv\nexpect STOR\nsend 553 bad name\n",
                    553,
                    {"EPSV", "STOR p.jpg"}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta
