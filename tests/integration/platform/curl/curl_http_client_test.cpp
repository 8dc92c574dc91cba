// CurlHttpClient against tests/servers/http_server.py on 127.0.0.1: what goes
// on the wire, cookies, statuses, limits and network failures; then the
// requests started on the window's kind of event loop (QtEventLoop).
#include "platform/curl/curl_http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/qt/qt_event_loop.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

using test::parseRequestHead;
using test::ScriptedHttpServer;

// Maps each path to its reply, with "*" for any other path. The sizes sit around the limits the
// tests expect: 70000 and 200000 header bytes pass 65536, 16777217 body bytes is one over
// 16777216, and 2000000 fits. "/silent" never answers, "/stalls" stops after part of its body, and
// "/cut" declares 100 bytes but sends 5.
const char* const kReplies = R"({
  "/list": {"body": "1\t2020-01-01\tPaisagens\r\n", "headers": [["Set-Cookie", "sess=abc123; Path=/"]]},
  "/second": {"body": "ok", "headers": [["Set-Cookie", "lang=pt; Path=/"]]},
  "/missing": {"status": 404},
  "/moved": {"status": 302, "headers": [["Location", "/list"]]},
  "/error8bit": {"status": 500, "reason": "Erro n\u00e3o previsto"},
  "/silent": {"hang": true},
  "/stalls": {"body": "part of it", "declared_length": 1000, "stall": true},
  "/cut": {"body": "short", "declared_length": 100},
  "/bighead": {"header_bytes": 70000},
  "/hugehead": {"header_bytes": 200000},
  "/bigbody": {"body_size": 16777217},
  "/fits": {"body_size": 2000000},
  "/empty": {"status": 204},
  "/drip": {"body": "drip drip drip drip drip drip drip drip", "drip": 0.1},
  "/slow": {"body": "slow", "drip": 0.1},
  "*": {"body": "any"}
})";

// A 1 s read time-out keeps the silent and stalling cases short, while the 5 s connect time-out
// stays well above it.
CurlHttpSettings shortTimeouts() {
    CurlHttpSettings s;
    s.connectTimeout = std::chrono::milliseconds(5000);
    s.readTimeout = std::chrono::milliseconds(1000);
    return s;
}

// Each test gets a fresh server, with its own directory and log, and a fresh client, so request
// counts and cookies start empty.
class CurlHttpClientTest : public ::testing::Test {
protected:
    ScriptedHttpServer server{kReplies};
    CurlHttpClient client{shortTimeouts()};

    std::string url(const std::string& target) const { return server.base() + target; }
    // Parses only the latest logged request; with none logged, it returns an empty head whose
    // requestLine "" fails any comparison.
    test::RequestHead lastRequest() const {
        const auto heads = server.requests();
        if (heads.empty()) return {};
        return parseRequestHead(heads.back());
    }
};

// The header list is compared whole and in order, so any extra or reordered header fails the test.
TEST_F(CurlHttpClientTest, SendsTheFixedRequestLineAndHeaders) {
    EXPECT_EQ(client.get(url("/list")), "1\t2020-01-01\tPaisagens\r\n");
    const auto heads = server.requests();
    ASSERT_EQ(heads.size(), 1u);
    const auto head = parseRequestHead(heads[0]);
    EXPECT_EQ(head.requestLine, "GET /list HTTP/1.1");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "127.0.0.1:" + std::to_string(server.port())},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        {"Accept", "text/html, */*"},
        {"Content-Type", "text/html"},
    };
    // Nothing else: no Accept-Encoding, no Expect, no cookie yet.
    EXPECT_EQ(head.headers, expected);
}

TEST_F(CurlHttpClientTest, SendsTheTargetExactlyAsItStands) {
    // Each pair is the target in the URL and the target expected on the wire. Spaces, raw high
    // bytes, dot segments and percent escapes must pass unchanged; only an empty path or a bare
    // query gets a leading "/".
    const std::pair<std::string, std::string> cases[] = {
        {"/insere.php?galeria=12&foto=001-Praia.jpg", "/insere.php?galeria=12&foto=001-Praia.jpg"},
        {"/fotos/minha foto.jpg", "/fotos/minha foto.jpg"},
        {"/fotos/cora\xE7\xE3o.jpg?n=\xE9", "/fotos/cora\xE7\xE3o.jpg?n=\xE9"},
        {"/a/../b/%41%20", "/a/../b/%41%20"},
        {"?only=query", "/?only=query"},
        {"", "/"},
    };
    for (const auto& [target, onTheWire] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(client.get(url(target)), "any");
        EXPECT_EQ(lastRequest().requestLine, "GET " + onTheWire + " HTTP/1.1");
    }
}

// The first reply sets sess, so the first request carries no Cookie. The second carries only sess,
// and after disconnect() both cookies are still sent.
TEST_F(CurlHttpClientTest, KeepsCookiesForLaterRequestsAndAcrossDisconnect) {
    client.get(url("/list"));
    bool found = true;
    lastRequest().header("Cookie", &found);
    EXPECT_FALSE(found);

    client.get(url("/second"));
    EXPECT_EQ(lastRequest().header("Cookie"), "sess=abc123");

    client.disconnect();
    client.get(url("/insere.php?foto=x.jpg"));
    const std::string cookie = lastRequest().header("Cookie");
    EXPECT_NE(cookie.find("sess=abc123"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("lang=pt"), std::string::npos) << cookie;

    // One kept-alive connection until disconnect(), a new one after it.
    const auto ports = server.clientPorts();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_NE(ports[1], ports[2]);
}

TEST_F(CurlHttpClientTest, CookiesAreTheClientsOwn) {
    client.get(url("/list"));
    // A second client that never saw the sess reply must not send it.
    CurlHttpClient other(shortTimeouts());
    other.get(url("/second"));
    bool found = true;
    lastRequest().header("Cookie", &found);
    EXPECT_FALSE(found);
}

// Each status counts as a failure, including 302. e.what() is the status line with the reason
// exactly as the server sent it.
TEST_F(CurlHttpClientTest, FailureStatusesCarryTheStatusLine) {
    const std::tuple<std::string, int, std::string> cases[] = {
        {"/missing", 404, "HTTP/1.1 404 Not Found"},
        {"/moved", 302, "HTTP/1.1 302 Found"},
        {"/error8bit", 500, "HTTP/1.1 500 Erro n\xE3o previsto"},
    };
    for (const auto& [target, status, line] : cases) {
        SCOPED_TRACE(target);
        try {
            client.get(url(target));
            ADD_FAILURE() << "no error";
        } catch (const HttpStatusError& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_EQ(std::string(e.what()), line);
        }
    }
    // The redirection was not followed.
    EXPECT_EQ(server.requests().size(), 3u);
    // And the client still works after them.
    EXPECT_EQ(client.get(url("/x")), "any");
}

TEST_F(CurlHttpClientTest, EmptySuccessReplyGivesAnEmptyBody) {
    EXPECT_EQ(client.get(url("/empty")), "");
}

// CR, LF and NUL anywhere in the address must give a plain Error that mentions the control
// character. SocketError is caught first so that a network-failure classification stands out.
TEST_F(CurlHttpClientTest, ControlCharactersAreRefusedBeforeAnythingIsSent) {
    const std::string cases[] = {
        url("/a\r\nX-Injected: yes"),
        url("/a\nb"),
        url("/a\rb"),
        url("/a") + std::string(1, '\0') + "b",
    };
    for (const auto& address : cases) {
        try {
            client.get(address);
            ADD_FAILURE() << "no error";
        } catch (const SocketError&) {
            ADD_FAILURE() << "taken for a network failure";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("caractere de controle"), std::string::npos)
                << e.what();
        }
    }
    // Only /after is in the log, so none of the refused addresses reached the wire.
    client.get(url("/after"));
    const auto heads = server.requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(parseRequestHead(heads[0]).requestLine, "GET /after HTTP/1.1");
}

// Returns the code of the SocketError that get() throws and hands its text out through `text`. Any
// other exception, or none at all, records a test failure and returns -1.
int socketErrorCode(CurlHttpClient& client, const std::string& address,
                    std::string* text = nullptr) {
    try {
        client.get(address);
    } catch (const SocketError& e) {
        if (text) *text = e.what();
        return e.code();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a socket error: " << e.what();
        return -1;
    }
    ADD_FAILURE() << "no error";
    return -1;
}

// The .invalid top-level domain never resolves, and the error text must name the host.
TEST_F(CurlHttpClientTest, UnresolvableHostIsCode11004) {
    std::string text;
    EXPECT_EQ(socketErrorCode(client, "http://nohost.invalid/galerias.php", &text),
              SocketError::kHostNotFound);
    EXPECT_NE(text.find("nohost.invalid"), std::string::npos) << text;
}

// Binding port 0 on loopback lets the kernel pick a free port, which is read back before the
// socket closes. With nothing listening there afterwards, a connection is refused.
int closedLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(CurlHttpClientTest, RefusedConnectionIsASocketError) {
    std::string text;
    const std::string address = "http://127.0.0.1:" + std::to_string(closedLocalPort()) + "/";
    EXPECT_EQ(socketErrorCode(client, address, &text), SocketError::kConnectionRefused);
    EXPECT_FALSE(text.empty());
}

TEST_F(CurlHttpClientTest, SilentServerTimesOut) {
    // "/silent" sends nothing and "/stalls" stops mid-body; both must end at the 1 s read
    // time-out, and the client must still work afterwards.
    for (const char* target : {"/silent", "/stalls"}) {
        SCOPED_TRACE(target);
        std::string text;
        EXPECT_EQ(socketErrorCode(client, url(target), &text), SocketError::kTimedOut);
        EXPECT_NE(text.find("Tempo esgotado"), std::string::npos) << text;
    }
    EXPECT_EQ(client.get(url("/x")), "any");
}

// A reply trickled a byte at a time never trips the time-out per read; the
// whole request has a deadline of its own.
TEST_F(CurlHttpClientTest, ATrickledReplyEndsAtTheRequestsDeadline) {
    // A 60 s read time-out never fires here, so only the 1 s total deadline can end "/drip". Its
    // 39 bytes at 100 ms apart would take about 3.9 s.
    CurlHttpSettings settings = shortTimeouts();
    settings.readTimeout = std::chrono::milliseconds(60000);
    settings.totalTimeout = std::chrono::milliseconds(1000);
    CurlHttpClient bounded(settings);
    std::string text;
    EXPECT_EQ(socketErrorCode(bounded, url("/drip"), &text), SocketError::kTimedOut);
    EXPECT_NE(text.find("Tempo esgotado"), std::string::npos) << text;
    EXPECT_EQ(bounded.get(url("/x")), "any");
}

TEST_F(CurlHttpClientTest, BodyCutShortIsASocketError) {
    std::string text;
    // "/cut" sends 5 of the 100 bytes it declared and closes, which must be reported as a
    // connection reset.
    EXPECT_EQ(socketErrorCode(client, url("/cut"), &text), SocketError::kConnectionReset);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(client.get(url("/x")), "any");
}

TEST_F(CurlHttpClientTest, OversizedRepliesAreRefusedClearly) {
    // The limits appear in the texts as 65536 header bytes and 16777216 body bytes. "/fits", at
    // 2000000 bytes of 'x', must come through whole.
    const std::pair<std::string, std::string> cases[] = {
        {"/bighead", "O cabe\xE7"
                     "alho da resposta do site passa de 65536 bytes"},
        {"/hugehead", "O cabe\xE7"
                      "alho da resposta do site passa de 65536 bytes"},
        {"/bigbody", "A resposta do site passa de 16777216 bytes"},
    };
    for (const auto& [target, text] : cases) {
        SCOPED_TRACE(target);
        try {
            client.get(url(target));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    EXPECT_EQ(client.get(url("/fits")), std::string(2000000, 'x'));
}

// What a failure is, as the caller tells it apart: its class, code and text.
struct Failure {
    std::string kind;  // "status", "socket", "error", or "none"
    int code = 0;      // the status, or the socket error's code
    std::string text;
    // The defaulted == compares kind, code and text, which lets EXPECT_EQ compare whole Failures;
    // operator<< below lets gtest print them.
    bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.kind << " " << f.code << " " << f.text;
}

// Rethrows the captured exception and classifies it, trying HttpStatusError and SocketError before
// Error. A null pointer gives "none", and anything else gives "other".
Failure failureOf(const std::exception_ptr& error) {
    if (!error) return {"none", 0, ""};
    try {
        std::rethrow_exception(error);
    } catch (const HttpStatusError& e) {
        return {"status", e.status(), e.what()};
    } catch (const SocketError& e) {
        return {"socket", e.code(), e.what()};
    } catch (const Error& e) {
        return {"error", 0, e.what()};
    } catch (...) {
        return {"other", 0, ""};
    }
}

// curl's text of a failed connection says how long it took ("after 0 ms").
std::string withoutTimes(std::string text) {
    // Removes only the first " after N ms", joining what surrounds it; for example, "x after 12
    // ms: y" becomes "x: y".
    const auto at = text.find(" after ");
    const auto ms = text.find(" ms", at == std::string::npos ? 0 : at);
    if (at != std::string::npos && ms != std::string::npos) text.erase(at, ms + 3 - at);
    return text;
}

// The blocking counterpart of a loop outcome: whatever get() throws, classified by failureOf.
Failure failureOfGet(CurlHttpClient& client, const std::string& address) {
    try {
        client.get(address);
        return {"none", 0, ""};
    } catch (...) {
        return failureOf(std::current_exception());
    }
}

// Only the read time-out is short: a silent server must be noticed by it, not
// by a connection time-out that curl would wake up for anyway.
CurlHttpSettings readTimeoutOnly() {
    // The connect time-out keeps its default value.
    CurlHttpSettings s;
    s.readTimeout = std::chrono::milliseconds(1000);
    return s;
}

// Requests started on the loop: the client is driven by the loop's turns, and
// the test turns the loop until what it waits for has come (bounded).
class CurlHttpOnTheLoop : public ::testing::Test {
protected:
    // calls counts the times done has run; insideStart records whether any of them happened while
    // start() was still running.
    struct Result {
        int calls = 0;
        bool insideStart = false;
        HttpOutcome outcome;
    };

    std::string url(const std::string& target) const { return server.base() + target; }

    // starting is true only around client->start, so a done called synchronously from inside
    // start() is marked in insideStart.
    HttpClient::RequestId start(const std::string& address, Result& result) {
        starting = true;
        const auto id = client->start(address, [this, &result](const HttpOutcome& outcome) {
            ++result.calls;
            result.insideStart = result.insideStart || starting;
            result.outcome = outcome;
        });
        starting = false;
        return id;
    }

    // Requests advance only while this turns the Qt loop, waiting up to 20 ms per pass. It returns
    // false if `done` is still false after `ms`.
    static bool turnUntil(const std::function<bool()>& done, int ms = 15000) {
        const QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
    // Exactly once: neither missing nor repeated.
    static bool cameOnce(const Result& r) { return r.calls == 1; }

    // Pairs the i-th logged request head with the i-th client port, and returns the port of the
    // first request with this line, or -1.
    int portOf(const std::string& requestLine) const {
        const auto heads = server.requests();
        const auto ports = server.clientPorts();
        for (std::size_t i = 0; i < heads.size() && i < ports.size(); ++i)
            if (parseRequestHead(heads[i]).requestLine == requestLine) return ports[i];
        return -1;
    }
    bool closed(int port) const {
        const auto ports = server.closedPorts();
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    }

    // Destruction runs in reverse order: the client goes first, then the loop it uses, then the
    // server.
    ScriptedHttpServer server{kReplies};
    QtEventLoop loop;
    // Held by pointer so tests can destroy the client while requests are under way.
    std::unique_ptr<CurlHttpClient> client =
        std::make_unique<CurlHttpClient>(readTimeoutOnly(), &loop);
    bool starting = false;
};

TEST_F(CurlHttpOnTheLoop, RequestsSideBySideGoOnConnectionsOfTheirOwnWithTheSameCookies) {
    Result first, slow, second, last;
    // This first request sets sess before the side-by-side pair starts.
    start(url("/list"), first);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(first); }));
    EXPECT_EQ(first.outcome.body, "1\t2020-01-01\tPaisagens\r\n");

    // Both under way at once: neither can come before the loop turns.
    start(url("/slow"), slow);
    start(url("/second"), second);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(slow) && cameOnce(second); }));
    EXPECT_EQ(slow.outcome.body, "slow");
    EXPECT_EQ(second.outcome.body, "ok");
    EXPECT_FALSE(slow.outcome.error);
    EXPECT_FALSE(second.outcome.error);
    // Different source ports show that the concurrent requests used separate connections.
    EXPECT_NE(portOf("GET /slow HTTP/1.1"), portOf("GET /second HTTP/1.1"));

    start(url("/x"), last);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(last); }));
    const auto heads = server.requests();
    ASSERT_EQ(heads.size(), 4u);
    // Starts at 1, since the first request had no cookie yet. Each later request must carry sess,
    // plus exactly the fixed headers.
    for (std::size_t i = 1; i < heads.size(); ++i) {
        const auto head = parseRequestHead(heads[i]);
        SCOPED_TRACE(head.requestLine);
        const std::vector<std::pair<std::string, std::string>> sent = {
            {"Host", "127.0.0.1:" + std::to_string(server.port())},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
            {"Accept", "text/html, */*"},
            {"Content-Type", "text/html"},
        };
        auto withoutCookie = head.headers;
        std::erase_if(withoutCookie, [](const auto& h) { return h.first == "Cookie"; });
        EXPECT_EQ(withoutCookie, sent);
        EXPECT_NE(head.header("Cookie").find("sess=abc123"), std::string::npos);
    }
    // The cookie set by one of the requests side by side reached the next request.
    EXPECT_NE(parseRequestHead(heads[3]).header("Cookie").find("lang=pt"), std::string::npos);
}

// Every failure comes through `done`, never inside start(), as the same class,
// code and text that get() throws.
TEST_F(CurlHttpOnTheLoop, FailuresComeThroughDoneAsGetThrowsThem) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedLocalPort()) + "/";
    const std::pair<std::string, Failure> cases[] = {
        {"http://nohost.invalid/galerias.php",
         {"socket", SocketError::kHostNotFound,
          "O nome do site n\xE3o foi encontrado: nohost.invalid"}},
        {url("/missing"), {"status", 404, "HTTP/1.1 404 Not Found"}},
        {url("/moved"), {"status", 302, "HTTP/1.1 302 Found"}},
        {url("/a\r\nX-Injected: yes"), {"error", 0, ""}},
        {refused, {"socket", SocketError::kConnectionRefused, ""}},
        {url("/silent"), {"socket", SocketError::kTimedOut, ""}},
        {url("/cut"), {"socket", SocketError::kConnectionReset, ""}},
        {url("/bighead"),
         {"error", 0,
          "O cabe\xE7"
          "alho da resposta do site passa de 65536 bytes"}},
        {url("/bigbody"), {"error", 0, "A resposta do site passa de 16777216 bytes"}},
    };
    // A client without a loop, used to compare get()'s throw with the outcome passed to done.
    CurlHttpClient blocking(readTimeoutOnly());
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        Result result;
        start(address, result);
        // No call yet right after start(): even an immediate failure is delivered only when the
        // loop turns.
        EXPECT_EQ(result.calls, 0);
        ASSERT_TRUE(turnUntil([&] { return result.calls > 0; }));
        // One more pass of the loop, so a second call would be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.insideStart);
        const Failure failure = failureOf(result.outcome.error);
        EXPECT_EQ(failure.kind, expected.kind);
        EXPECT_EQ(failure.code, expected.code);
        if (!expected.text.empty()) {
            EXPECT_EQ(failure.text, expected.text);
        }
        Failure thrown = failureOfGet(blocking, address);
        thrown.text = withoutTimes(thrown.text);
        // The times are removed from both texts, since connection durations differ between runs.
        EXPECT_EQ((Failure{failure.kind, failure.code, withoutTimes(failure.text)}), thrown);
        EXPECT_TRUE(result.outcome.body.empty());
    }
    // The client must still work after every failure above.
    Result after;
    start(url("/fits"), after);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(after); }));
    EXPECT_EQ(after.outcome.body, std::string(2000000, 'x'));
}

TEST_F(CurlHttpOnTheLoop, CancelClosesTheConnectionAndItsDoneNeverComes) {
    Result silent, next;
    const auto id = start(url("/silent"), silent);
    // Waits until the server has logged the request, so the connection exists and its port is
    // known.
    ASSERT_TRUE(turnUntil([&] { return server.requests().size() == 1; }));
    const int port = portOf("GET /silent HTTP/1.1");
    client->cancel(id);
    client->cancel(id);      // ended already: ignored
    client->cancel(id + 7);  // never started: ignored
    EXPECT_TRUE(turnUntil([&] { return closed(port); }));

    // A request cancelled before the loop turned sends nothing.
    client->cancel(start(url("/never"), silent));
    start(url("/x"), next);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(next); }));
    EXPECT_EQ(next.outcome.body, "any");
    // Well past the read time-out the cancelled request had.
    turnUntil([] { return false; }, 1500);
    EXPECT_EQ(silent.calls, 0);
    // Only "/silent" and "/x" were logged; the cancelled "/never" never reached the server.
    EXPECT_EQ(server.requests().size(), 2u);
}

// `done` may start the next request, and may ask for a disconnect while
// another request is under way: the kept connections close once the last
// request has ended (here the silent one, at its read time-out), not before.
TEST_F(CurlHttpOnTheLoop, DoneMayStartAnotherRequestAndDisconnect) {
    Result silent, list, inner;
    start(url("/silent"), silent);
    // The done of "/list" starts "/second" and asks for a disconnect while "/silent" is still
    // waiting.
    client->start(url("/list"), [&](const HttpOutcome& outcome) {
        ++list.calls;
        list.outcome = outcome;
        start(url("/second"), inner);
        client->disconnect();
    });
    ASSERT_TRUE(turnUntil([&] { return cameOnce(inner); }));
    EXPECT_EQ(list.calls, 1);
    EXPECT_EQ(list.outcome.body, "1\t2020-01-01\tPaisagens\r\n");
    EXPECT_EQ(inner.outcome.body, "ok");
    EXPECT_FALSE(inner.insideStart);
    // The cookie that "/list" set reached the request started from its done.
    EXPECT_EQ(parseRequestHead(server.requests().back()).header("Cookie"), "sess=abc123");

    const int listPort = portOf("GET /list HTTP/1.1");
    const int silentPort = portOf("GET /silent HTTP/1.1");
    bool keptWhileSilentWaited = false;
    ASSERT_TRUE(turnUntil([&] {
        // Refreshed on every pass before silent's done, so it keeps the last state seen before the
        // time-out: true means the list connection was still open then.
        if (silent.calls == 0) keptWhileSilentWaited = !closed(listPort);
        return cameOnce(silent);
    }));
    EXPECT_TRUE(keptWhileSilentWaited);
    EXPECT_EQ(failureOf(silent.outcome.error).code, SocketError::kTimedOut);
    // Once the last request has ended, both kept connections must close.
    EXPECT_TRUE(turnUntil([&] { return closed(listPort) && closed(silentPort); }));
}

// The client's requests run as the loop turns: a timer on the same loop
// keeps firing while a reply trickles in.
TEST_F(CurlHttpOnTheLoop, ATimerOnTheLoopKeepsFiringWhileAReplyIsSlow) {
    Result slow;
    int ticks = 0;
    int ticksBeforeTheReply = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Records the count at the last tick before the reply, so at least 10 means at least 100
        // ms of ticks ran during the request.
        if (slow.calls == 0) ticksBeforeTheReply = ticks;
    });
    timer.start();
    start(url("/slow"), slow);
    ASSERT_TRUE(turnUntil([&] { return cameOnce(slow); }));
    EXPECT_EQ(slow.outcome.body, "slow");
    // Four bytes 100 ms apart: many ticks of 10 ms came before the last one.
    EXPECT_GE(ticksBeforeTheReply, 10);
}

TEST_F(CurlHttpOnTheLoop, TheClientMayGoWhileRequestsAreUnderWay) {
    Result silent, failing;
    start(url("/silent"), silent);
    ASSERT_TRUE(turnUntil([&] { return server.requests().size() == 1; }));
    const int port = portOf("GET /silent HTTP/1.1");
    start("http://nohost.invalid/", failing);  // its failure is posted already
    // Destroying the client with both requests pending must close the silent connection, and
    // neither done may come even after events are processed.
    client.reset();
    EXPECT_TRUE(turnUntil([&] { return closed(port); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(silent.calls, 0);
    EXPECT_EQ(failing.calls, 0);

    // Also from inside the `done` of one of its requests.
    client = std::make_unique<CurlHttpClient>(readTimeoutOnly(), &loop);
    Result again;
    start(url("/silent?again"), again);
    ASSERT_TRUE(turnUntil([&] { return server.requests().size() == 2; }));
    bool listCame = false;
    // This done destroys the client from inside its own callback; the still-open "/silent?again"
    // must then be closed without its done being called.
    client->start(url("/list"), [&](const HttpOutcome&) {
        listCame = true;
        client.reset();
    });
    ASSERT_TRUE(turnUntil([&] { return listCame; }));
    const int againPort = portOf("GET /silent?again HTTP/1.1");
    EXPECT_TRUE(turnUntil([&] { return closed(againPort); }));
    EXPECT_EQ(again.calls, 0);
}

TEST(CurlHttpWithoutALoop, StartIsRefused) {
    CurlHttpClient client;
    // A client built without a loop has nothing to drive its requests, so start() must throw
    // Error.
    EXPECT_THROW(client.start("http://127.0.0.1/", [](const HttpOutcome&) {}), Error);
}

// Self-signed certificates made by openssl; every address stays 127.0.0.1.
class CurlHttpsTest : public ::testing::Test {
protected:
    // scripts/setup.sh installs openssl: without it the cases fail, never skip.
    void SetUp() override {
        ASSERT_EQ(::access("/usr/bin/openssl", X_OK), 0)
            << "/usr/bin/openssl is missing: no certificate to test https with (run "
               "scripts/setup.sh)";
    }

    // A certificate for `altName` ("IP:127.0.0.1", "DNS:other.example"); returns its files.
    test::TlsFiles certificate(const std::string& name, const std::string& altName) {
        // The certificate and key paths in the test's directory; openssl writes them.
        const test::TlsFiles files{dir.file(name + ".pem"), dir.file(name + ".key")};
        // A self-signed P-256 certificate whose subjectAltName is altName; the paths are
        // single-quoted for the shell.
        const std::string command = "/usr/bin/openssl req -x509 -newkey ec -pkeyopt "
                                    "ec_paramgen_curve:prime256v1 -nodes -days 2"
                                    " -subj /CN=pelicarta-test -addext subjectAltName=" +
                                    altName + " -keyout '" + files.key + "' -out '" +
                                    files.certificate + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openssl could not make a certificate");
        return files;
    }

    static CurlHttpSettings trusting(const test::TlsFiles& files) {
        CurlHttpSettings settings = shortTimeouts();
        // The self-signed certificate is its own CA, so trusting this file trusts the server.
        settings.caFile = files.certificate;
        return settings;
    }

    // The text of the failure, which must be neither a status nor a network failure.
    static std::string tlsFailure(CurlHttpClient& client, const std::string& address) {
        try {
            client.get(address);
        } catch (const HttpStatusError& e) {
            ADD_FAILURE() << e.what();
        } catch (const SocketError& e) {
            ADD_FAILURE() << e.what();
        } catch (const Error& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    test::TempDir dir;
};

TEST_F(CurlHttpsTest, TrustedCertificateWorks) {
    const auto files = certificate("good", "IP:127.0.0.1");
    // Passing TLS files makes the server speak https, and base() says so.
    ScriptedHttpServer server(kReplies, files);
    CurlHttpClient client(trusting(files));
    EXPECT_EQ(client.get(server.base() + "/list"), "1\t2020-01-01\tPaisagens\r\n");
    const auto head = parseRequestHead(server.requests().at(0));
    EXPECT_EQ(head.requestLine, "GET /list HTTP/1.1");
    EXPECT_EQ(head.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    // The cookie set over https goes back over https.
    client.get(server.base() + "/x");
    EXPECT_EQ(parseRequestHead(server.requests().at(1)).header("Cookie"), "sess=abc123");
}

TEST_F(CurlHttpsTest, UntrustedCertificateFails) {
    ScriptedHttpServer server(kReplies, certificate("good", "IP:127.0.0.1"));
    // Without caFile, the self-signed certificate is untrusted. The handshake fails before any
    // request is made, so the server logs nothing.
    CurlHttpClient client(shortTimeouts());
    const std::string text = tlsFailure(client, server.base() + "/list");
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHttpsTest, CertificateForAnotherNameFails) {
    const auto files = certificate("other", "DNS:other.example");
    ScriptedHttpServer server(kReplies, files);
    CurlHttpClient client(trusting(files));
    const std::string text = tlsFailure(client, server.base() + "/list");
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace pelicarta
