// The pure parts of the HTTP client: address splitting, status lines, the
// reply collector's limits and stops, and how curl failures are mapped.
#include <gtest/gtest.h>

#include "platform/curl/curl_failure.h"
#include "platform/curl/http_address.h"
#include "platform/curl/http_reply_collector.h"
#include "platform/errors.h"

namespace pelicarta {
namespace {

// authority keeps userinfo, port and IPv6 brackets, while host drops all three.
struct AddressCase {
    std::string url;
    std::string scheme, authority, host, target;
};

TEST(HttpAddress, SplitsAndKeepsTheTargetByteForByte) {
    // The target is never normalised: spaces, non-ASCII bytes, ".." and percent escapes pass
    // through unchanged. An empty path becomes "/", a query with no path gets "/" in front, and
    // the fragment is dropped. The scheme is lowercased but the host keeps its case, and a URL
    // with no scheme is read as http.
    const AddressCase cases[] = {
        {"http://site.com.br/galerias.php", "http", "site.com.br", "site.com.br", "/galerias.php"},
        {"http://site:8080/a/b?x=1&y=2", "http", "site:8080", "site", "/a/b?x=1&y=2"},
        {"http://site/fotos/minha foto.jpg", "http", "site", "site", "/fotos/minha foto.jpg"},
        {"http://site/insere.php?g=3&f=Ma\xE7\xE3.jpg", "http", "site", "site",
         "/insere.php?g=3&f=Ma\xE7\xE3.jpg"},
        {"http://site/a/../b/%41", "http", "site", "site", "/a/../b/%41"},
        {"http://site", "http", "site", "site", "/"},
        {"http://site?q=1", "http", "site", "site", "/?q=1"},
        {"http://site/page#part", "http", "site", "site", "/page"},
        {"HTTPS://Site/x", "https", "Site", "Site", "/x"},
        {"site.com/x", "http", "site.com", "site.com", "/x"},
        {"http://user:pw@site:81/", "http", "user:pw@site:81", "site", "/"},
        {"http://[::1]:8080/v6", "http", "[::1]:8080", "::1", "/v6"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the URL, so the failing row of the table can be told apart.
        SCOPED_TRACE(c.url);
        const HttpAddress a = parseHttpAddress(c.url);
        EXPECT_EQ(a.scheme, c.scheme);
        EXPECT_EQ(a.authority, c.authority);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.target, c.target);
    }
}

TEST(HttpAddress, RefusesWhatCannotBeSent) {
    // Each entry must throw Error. The table covers CR, LF, NUL, tab and DEL in the target, the
    // ftp and file schemes, and an empty host even when userinfo is present. The NUL case gets an
    // explicit length of 15 because a plain literal would end at the NUL.
    const std::string cases[] = {
        "http://site/a\r\nX-Injected: 1",
        "http://site/a\nb",
        "http://site/a\rb",
        std::string("http://site/a\0b", 15),
        "http://site/a\tb",
        "http://site/a\x7F",
        "ftp://site/a",
        "file:///etc/passwd",
        "http:///nohost",
        "http://user@/x",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        EXPECT_THROW(parseHttpAddress(url), Error);
    }
}

TEST(HttpAddress, CurlFormEscapesOnlyWhatAUrlCannotHold) {
    // curlUrl escapes the space, the non-ASCII byte, quotes, angle brackets, pipe and braces. The
    // existing "%41" is left as it is, so nothing is escaped twice.
    const HttpAddress a = parseHttpAddress("http://site:81/a b/\xE9%41?q=\"<x>\"|{}");
    EXPECT_EQ(a.curlUrl(), "http://site:81/a%20b/%E9%41?q=%22%3Cx%3E%22%7C%7B%7D");
}

TEST(HttpAddress, ReservedInvalidNames) {
    // A host matches when its last label is "invalid", compared without case and ignoring a
    // trailing dot. A bare "invalid" matches, but the word as another label or inside one does
    // not.
    EXPECT_TRUE(isReservedInvalidHost("nohost.invalid"));
    EXPECT_TRUE(isReservedInvalidHost("a.b.INVALID."));
    EXPECT_TRUE(isReservedInvalidHost("invalid"));
    EXPECT_FALSE(isReservedInvalidHost("invalid.com"));
    EXPECT_FALSE(isReservedInvalidHost("notinvalid"));
    EXPECT_FALSE(isReservedInvalidHost("127.0.0.1"));
}

TEST(HttpStatusLine, ParsesTheCode) {
    // The code must be exactly three digits after an "HTTP/" token, while a reason phrase, CR, LF
    // or a trailing space are optional. Two or four digits, letters, another protocol or an empty
    // line all give -1.
    const std::pair<std::string, int> cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200},
        {"HTTP/1.0 404 Not Found", 404},
        {"HTTP/1.1 302 Found\n", 302},
        {"HTTP/1.1 204", 204},
        {"HTTP/2 500 ", 500},
        {"HTTP/1.1 20 OK", -1},
        {"HTTP/1.1 2000 OK", -1},
        {"HTTP/1.1 abc", -1},
        {"ICY 200 OK", -1},
        {"", -1},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(parseHttpStatusCode(line), code) << line;
}

TEST(HttpReplyCollector, KeepsTheFinalReplyAfterInterimOnes) {
    // The arguments are the header and body byte limits. The 100 Continue block and its blank line
    // are accepted and then replaced, so status and statusLine describe the 200 reply, with CRLF
    // stripped.
    HttpReplyCollector r(1024, 1024);
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Content-Length: 2\r\n", "\r\n"})
        ASSERT_TRUE(r.headerLine(line)) << line;
    ASSERT_TRUE(r.bodyBytes("hi"));
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(r.stopReason(), HttpReplyCollector::Stop::None);
    EXPECT_EQ(r.takeBody(), "hi");
}

TEST(HttpReplyCollector, StopsAtTheEndOfTheHeadersOfAFailureStatus) {
    // For a final status such as 404 or 302, headerLine returns false at the blank line that ends
    // that reply's headers, so no body is read. A 1xx code such as 199 is interim and returns
    // true.
    for (const char* status :
         {"HTTP/1.1 404 N\xE3o achado\r\n", "HTTP/1.1 302 Found\r\n", "HTTP/1.1 199 Odd\r\n"}) {
        HttpReplyCollector r(1024, 1024);
        ASSERT_TRUE(r.headerLine(status));
        ASSERT_TRUE(r.headerLine("Location: /x\r\n"));
        if (std::string(status).find(" 199 ") != std::string::npos) {
            EXPECT_TRUE(r.headerLine("\r\n"));  // interim: the final reply is still to come
            continue;
        }
        EXPECT_FALSE(r.headerLine("\r\n"));
        EXPECT_EQ(r.stopReason(), HttpReplyCollector::Stop::FailureStatus);
        // The status line comes back byte for byte, non-ASCII reason phrase included, with only
        // its CRLF removed.
        EXPECT_EQ(r.statusLine() + "\r\n", status);
    }
}

TEST(HttpReplyCollector, BoundsHeadersAndBody) {
    // The header limit is 40 bytes and the body limit is 10.
    HttpReplyCollector r(40, 10);
    ASSERT_TRUE(r.headerLine("HTTP/1.1 200 OK\r\n"));       // 17 bytes
    ASSERT_TRUE(r.headerLine("X: 12345678901234567\r\n"));  // 39 in all
    // The blank line brings the total to 17 + 22 + 2 = 41, which is over 40, so the collector
    // refuses it and records HeaderTooLarge.
    EXPECT_FALSE(r.headerLine("\r\n"));
    EXPECT_EQ(r.stopReason(), HttpReplyCollector::Stop::HeaderTooLarge);

    HttpReplyCollector b(1024, 10);
    ASSERT_TRUE(b.headerLine("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(b.headerLine("\r\n"));
    ASSERT_TRUE(b.bodyBytes("123456"));
    // 6 + 4 reaches exactly 10, which is still allowed. One more byte goes over the limit.
    ASSERT_TRUE(b.bodyBytes("7890"));
    EXPECT_FALSE(b.bodyBytes("x"));
    EXPECT_EQ(b.stopReason(), HttpReplyCollector::Stop::BodyTooLarge);
    // The refused chunk is not appended; the body keeps only what was accepted.
    EXPECT_EQ(b.body(), "1234567890");
}

struct FailureCase {
    CURLcode code;
    long osErrno;
    // socketCode 0 means curlFailure must produce a plain Error; text is the expected message
    // prefix before ": " and curl's own text.
    int socketCode;    // 0: a plain Error
    const char* text;  // Windows-1252
};

TEST(CurlFailure, MapsNetworkFailuresToSocketCodes) {
    // COULDNT_CONNECT maps by osErrno: ECONNREFUSED gives kConnectionRefused, ETIMEDOUT gives
    // kTimedOut and ENETUNREACH gives kOther. TLS, URL and write failures are not socket errors.
    // The literals break after "\xF4" because a hex escape would otherwise swallow the following
    // "d" and "e", which are hex digits.
    const FailureCase cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, SocketError::kHostNotFound,
         "O nome do site n\xE3o foi encontrado"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, SocketError::kConnectionRefused,
         "N\xE3o foi poss\xEDvel conectar ao site"},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, SocketError::kTimedOut,
         "N\xE3o foi poss\xEDvel conectar ao site"},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, SocketError::kOther,
         "N\xE3o foi poss\xEDvel conectar ao site"},
        {CURLE_OPERATION_TIMEDOUT, 0, SocketError::kTimedOut,
         "Tempo esgotado: o site n\xE3o respondeu a tempo"},
        {CURLE_RECV_ERROR, ECONNRESET, SocketError::kConnectionReset,
         "A comunica\xE7\xE3o com o site falhou"},
        {CURLE_SEND_ERROR, EPIPE, SocketError::kConnectionReset,
         "A comunica\xE7\xE3o com o site falhou"},
        {CURLE_PARTIAL_FILE, 0, SocketError::kConnectionReset,
         "O site fechou a conex\xE3o antes do fim da resposta"},
        {CURLE_GOT_NOTHING, 0, SocketError::kConnectionReset,
         "O site fechou a conex\xE3o antes do fim da resposta"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, 0,
         "O certificado do site (https) n\xE3o p\xF4"
         "de ser verificado"},
        {CURLE_SSL_CONNECT_ERROR, 0, 0, "A conex\xE3o segura (https) com o site falhou"},
        {CURLE_URL_MALFORMAT, 0, 0,
         "O endere\xE7o do site n\xE3o p\xF4"
         "de ser usado"},
        {CURLE_WRITE_ERROR, 0, 0,
         "O site n\xE3o p\xF4"
         "de ser usado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.code));
        try {
            // curlFailure returns an exception_ptr rather than throwing, so rethrowing it lets the
            // handlers test its type. SocketError is tried first, and only anything else reaches
            // the Error handler.
            std::rethrow_exception(curlFailure(c.code, c.osErrno, "curl says so"));
        } catch (const SocketError& e) {
            EXPECT_EQ(e.code(), c.socketCode);
            EXPECT_EQ(e.what(), std::string(c.text) + ": curl says so");
        } catch (const Error& e) {
            EXPECT_EQ(c.socketCode, 0);
            EXPECT_EQ(e.what(), std::string(c.text) + ": curl says so");
        }
    }
}

}  // namespace
}  // namespace pelicarta
