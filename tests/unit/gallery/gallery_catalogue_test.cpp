/*
 * Tests the gallery list download, LoadGalleries and GalleryCatalogue, against a scripted HTTP
 * double whose replies arrive only when the manual loop turns. The Load fixture checks how each
 * load ends, what the user is told, and the order of the GET, cancel and disconnect calls. The
 * Catalogue fixture mirrors the catalogue's listener into fields, to check what the window would
 * show, when the rule runs, and how reloads are cancelled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_catalogue.h"
#include "gallery/load_galleries.h"
#include "tests/support/fake_ui.h"
#include "tests/support/manual_loop.h"
#include "tests/support/posting_http.h"
#include "text/cp1252.h"

namespace pelicarta {
namespace {

using Items = std::vector<GalleryItem>;

// Answers each GET through the loop from a script and logs every call.
class FakeHttp : public test::PostingHttpClient {
public:
    explicit FakeHttp(EventLoop& loop) : PostingHttpClient(loop) {}
    // The default reply is an empty body, which loads no entries.
    std::function<std::string()> reply = [] { return std::string(); };
    std::vector<std::string> calls;

    // Runs inside the task posted by PostingHttpClient::start, so it is logged only once the loop
    // turns. An exception thrown by reply becomes the request's failure.
    std::string get(const std::string& url) override {
        calls.push_back("GET " + url);
        return reply();
    }
    // Logs before the base erases the id, so a cancel of an answered or unknown request is logged
    // too but is not added to cancelled.
    void cancel(RequestId id) override {
        calls.push_back("cancel");
        PostingHttpClient::cancel(id);
    }
    // The tests expect a disconnect to follow each GET and each cancel.
    void disconnect() override { calls.push_back("disconnect"); }
};

const std::string kUrl = "http://site.example/galerias.php";

// LoadGalleries with its loop: starts the load, checks that it returned
// before anything was asked or told, turns the loop and returns how the load
// ended.
class Load : public ::testing::Test {
protected:
    // LoadGalleries must only start the request, so any GET or box before the loop turns fails the
    // checks. runUntilIdle then delivers the reply and exactly one ending.
    std::exception_ptr load(Items& items) {
        int endings = 0;
        std::exception_ptr failure;
        const std::size_t callsBefore = http.calls.size();
        LoadGalleries(http, ui, kUrl, table, items, [&](std::exception_ptr f) {
            ++endings;
            failure = f;
        });
        EXPECT_EQ(http.calls.size(), callsBefore);
        EXPECT_TRUE(ui.shown.empty());
        loop.runUntilIdle();
        EXPECT_EQ(endings, 1);
        return failure;
    }

    // Declared before http, which keeps a reference to it: members are built in this order and
    // destroyed in the reverse one.
    test::ManualLoop loop;
    FakeHttp http{loop};
    test::FakeUi ui;
    GalleryTable table;
};

// Here the result is BaseSite followed by Galeria, with the slash taken from BaseSite and the
// query kept.
TEST(LoadGalleries, UrlIsBaseSiteAndGaleriaJoined) {
    TConfig config;
    config.BaseSite = "http://site.example/";
    TSitePaths paths;
    paths.Galeria = "lista.php?x=1";
    EXPECT_EQ(galleryListUrl(config, paths), "http://site.example/lista.php?x=1");
}

TEST_F(Load, ReadsTheReplyAndDisconnects) {
    // The existing entry stays in front and the loaded ones are appended. Each line is read as
    // code, a middle field not kept in the items, and text, with CRLF endings accepted.
    Items items{{"kept", 99}};
    http.reply = [] { return std::string("1\td\tA\r\n2\td\tB\r\n"); };
    EXPECT_FALSE(load(items));
    EXPECT_EQ(items, (Items{{"kept", 99}, {"A", 1}, {"B", 2}}));
    EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect"}));
    EXPECT_TRUE(ui.shown.empty());
}

// Unlike the failures below, host not found is shown as a box. The load then ends with Abort
// rather than the socket error and adds no items.
TEST_F(Load, HostNotFoundShowsTheBoxAndAborts) {
    Items items;
    http.reply = []() -> std::string {
        throw SocketError(SocketError::kHostNotFound, "Host not found");
    };
    EXPECT_THROW(std::rethrow_exception(load(items)), Abort);
    ASSERT_EQ(ui.shown.size(), 1u);
    const MessageBoxRequest& box = ui.shown[0];
    EXPECT_EQ(box.text, "Erro na conex\xE3o. Tente mais tarde.");
    EXPECT_EQ(box.caption, "Lista de Galerias");
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_TRUE(box.ownedByMainWindow);
    EXPECT_EQ(http.calls.back(), "disconnect");
    EXPECT_TRUE(items.empty());
}

// A client that cannot start the request (no loop) says so at once.
TEST_F(Load, AClientWithoutALoopFailsAtTheStart) {
    // Overrides get() but not start(), and it has no loop to post to. LoadGalleries throws Error
    // at once, never calls the ending, and still disconnects once.
    class BlockingOnly : public HttpClient {
    public:
        std::string get(const std::string&) override { return {}; }
        void disconnect() override { ++disconnects; }
        int disconnects = 0;
    } blocking;
    Items items;
    bool ended = false;
    EXPECT_THROW(LoadGalleries(blocking, ui, kUrl, table, items, [&](auto) { ended = true; }),
                 Error);
    loop.runUntilIdle();
    EXPECT_FALSE(ended);
    EXPECT_EQ(blocking.disconnects, 1);
}

// Every other failure goes on to the application's error box in Portuguese:
// what happened and what to do, the client's own text whole in parentheses.
TEST_F(Load, OtherFailuresAreToldInPortuguese) {
    using Reply = std::function<std::string()>;
    // Each factory builds a reply that throws when the loop runs the request, the way a client's
    // failure arrives.
    auto socket = [](int code, const char* text) -> Reply {
        return [code, text]() -> std::string { throw SocketError(code, text); };
    };
    auto status = [](int code, const char* line) -> Reply {
        return [code, line]() -> std::string { throw HttpStatusError(code, line); };
    };
    struct Case {
        const char* what;
        Reply reply;
        std::string text;  // UTF-8 here, Windows-1252 in the program
    };
    const Case cases[] = {
        {"refused",
         socket(SocketError::kConnectionRefused,
                "Failed to connect to 127.0.0.1 port 1: Couldn't connect to server"),
         "O site recusou a conexão ao baixar a lista de galerias: confira o Endereço do Site em "
         "Configurações "
         "Servidor (o endereço e a porta). (Failed to connect to 127.0.0.1 port 1: Couldn't "
         "connect to server)"},
        {"timed out", socket(SocketError::kTimedOut, "Read timed out: no data for 60000 ms"),
         "O site não respondeu a tempo ao baixar a lista de galerias: confira a conexão com a "
         "internet e tente de "
         "novo mais tarde. (Read timed out: no data for 60000 ms)"},
        {"closed early", socket(SocketError::kConnectionReset, "Empty reply from server"),
         "O site fechou a conexão antes de enviar a lista de galerias: tente de novo; se repetir, "
         "avise o "
         "administrador do site. (Empty reply from server)"},
        {"other network failure", socket(SocketError::kOther, "Network is unreachable"),
         "O site não pôde ser alcançado ao baixar a lista de galerias: confira o Endereço do Site "
         "em "
         "Configurações Servidor e a conexão com a internet. (Network is unreachable)"},
        {"redirection", status(302, "HTTP/1.1 302 Found"),
         "O site mandou buscar a lista de galerias em outro endereço (status 302), e o programa "
         "não segue esse "
         "desvio: confira o Endereço do Site em Configurações Servidor (http ou https, com ou sem "
         "www). "
         "(HTTP/1.1 302 Found)"},
        {"forbidden", status(403, "HTTP/1.1 403 Forbidden"),
         "O site recusou o acesso à lista de galerias (status 403): avise o administrador do site. "
         "(HTTP/1.1 403 Forbidden)"},
        {"not found", status(404, "HTTP/1.1 404 Not Found"),
         "O site não encontrou a lista de galerias (status 404): confira o Endereço do Site em "
         "Configurações "
         "Servidor e o Caminho galerias em Configurações Pelicarta. (HTTP/1.1 404 Not Found)"},
        {"server error", status(500, "HTTP/1.1 500 Internal Server Error"),
         "O site respondeu com erro interno ao enviar a lista de galerias (status 500): tente de "
         "novo mais "
         "tarde; se repetir, avise o administrador do site. (HTTP/1.1 500 Internal Server Error)"},
        {"other status", status(418, "HTTP/1.1 418 I'm a teapot"),
         "O site respondeu com erro ao enviar a lista de galerias (status 418): confira o Endereço "
         "do Site em "
         "Configurações Servidor e o Caminho galerias em Configurações Pelicarta. (HTTP/1.1 418 "
         "I'm a teapot)"},
        {"other failure",
         []() -> std::string { throw Error("Unsupported protocol in address: ftp"); },
         "A lista de galerias não pôde ser baixada: confira o Endereço do Site em Configurações "
         "Servidor e o "
         "Caminho galerias em Configurações Pelicarta. (Unsupported protocol in address: ftp)"},
    };
    // ui is not cleared between cases, so the empty check after each one means none of these
    // failures shows a box. The calls log is cleared, so each case must show exactly one GET and
    // one disconnect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        http.calls.clear();
        Items items;
        http.reply = c.reply;
        try {
            // The ending's exception is rethrown to read its message, which must equal the UTF-8
            // text converted to Windows-1252.
            std::rethrow_exception(load(items));
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), utf8ToCp1252(c.text));
        }
        EXPECT_TRUE(ui.shown.empty());
        EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect"}));
    }
}

// Callers still tell the failures apart by their class and code.
TEST_F(Load, ToldFailuresKeepTheirClass) {
    // The same items serve both loads. The two failures arrive as SocketError with its code and as
    // HttpStatusError with its status.
    Items items;
    http.reply = []() -> std::string {
        throw SocketError(SocketError::kTimedOut, "Read timed out");
    };
    try {
        std::rethrow_exception(load(items));
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), SocketError::kTimedOut);
    }
    http.reply = []() -> std::string { throw HttpStatusError(302, "HTTP/1.1 302 Found"); };
    try {
        std::rethrow_exception(load(items));
    } catch (const HttpStatusError& e) {
        EXPECT_EQ(e.status(), 302);
    }
}

// The catalogue with a window stand-in that mirrors it through the listener.
class Catalogue : public ::testing::Test {
protected:
    // An Entries change copies the box size and selection. Any other change counts as a run of the
    // rule and copies the label and whether include is enabled.
    void SetUp() override {
        catalogue.setListener([this](GalleryCatalogue::Change change) {
            if (change == GalleryCatalogue::Change::Entries) {
                ++entryChanges;
                boxSize = static_cast<int>(catalogue.items().size());
                boxIndex = catalogue.selectedIndex();
            } else {
                label = catalogue.labelText();
                includeEnabled = catalogue.includeEnabled();
                ++ruleRuns;
            }
        });
    }
    // Starts a reload; `ended` records how it ended.
    void start() {
        // The ending snapshots reloading() and the rule count, to show that the reload had ended
        // and the rule had run before the ending was called.
        catalogue.reload(http, ui, kUrl, [this](std::exception_ptr failure) {
            ++endings;
            endedFailure = failure;
            reloadingAtTheEnd = catalogue.reloading();
            rulesAtTheEnd = ruleRuns;
        });
    }
    // A whole reload: how it ended.
    std::exception_ptr reload() {
        // Exactly one more ending per whole reload, whether it succeeded or failed.
        const int before = endings;
        start();
        loop.runUntilIdle();
        EXPECT_EQ(endings, before + 1);
        return endedFailure;
    }
    void loadOk(const std::string& body) {
        // body is captured by value, so the reply outlives this call.
        http.reply = [body] { return body; };
        EXPECT_FALSE(reload());
    }

    test::ManualLoop loop;
    FakeHttp http{loop};
    test::FakeUi ui;
    GalleryCatalogue catalogue;
    // boxIndex -2, boxSize -1 and rulesAtTheEnd -1 are values the listener and the ending never
    // write, so they show whether those ran.
    int endings = 0, rulesAtTheEnd = -1;
    std::exception_ptr endedFailure;
    bool reloadingAtTheEnd = true;
    int entryChanges = 0, ruleRuns = 0, boxSize = -1, boxIndex = -2;
    std::string label = " ";
    bool includeEnabled = false;
};

// A fresh catalogue shows what no selection looks like: index -1, a one-space label, include
// disabled, no code, and memGalerias not open.
TEST_F(Catalogue, StartsEmpty) {
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(catalogue.labelText(), " ");
    EXPECT_FALSE(catalogue.includeEnabled());
    EXPECT_FALSE(catalogue.selectedCode().has_value());
    EXPECT_FALSE(catalogue.memGalerias().isOpen());
}

TEST_F(Catalogue, LoadSelectsTheFirstEntry) {
    // A negative code is kept, and the first entry is selected with the rule run once.
    loadOk("12\td\tPraia\n-5\td\tSerra\n");
    EXPECT_EQ(catalogue.items(), (Items{{"Praia", 12}, {"Serra", -5}}));
    EXPECT_EQ(boxSize, 2);
    EXPECT_EQ(boxIndex, 0);
    EXPECT_EQ(label, "C\xF3"
                     "digo: 12");
    EXPECT_TRUE(includeEnabled);
    EXPECT_EQ(catalogue.selectedCode(), 12);
    EXPECT_EQ(ruleRuns, 1);

    catalogue.select(1);
    EXPECT_EQ(label, "C\xF3"
                     "digo: -5");
    EXPECT_EQ(catalogue.selectedCode(), -5);
    catalogue.select(-1);
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    // Three runs: one for the load, one for select(1) and one for select(-1).
    EXPECT_EQ(ruleRuns, 3);
    // Valid indexes run from -1 to size - 1, so 2 and -2 fall outside and throw.
    EXPECT_THROW(catalogue.select(2), std::out_of_range);
    EXPECT_THROW(catalogue.select(-2), std::out_of_range);
}

TEST_F(Catalogue, EmptyReplyLeavesNothingSelected) {
    // Blank CRLF lines yield no entries, and this second load also empties memGalerias' rows,
    // unlike a failed reload.
    loadOk("1\td\tA");
    loadOk("\r\n\r\n");
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(boxSize, 0);
    EXPECT_EQ(boxIndex, -1);
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    EXPECT_TRUE(catalogue.memGalerias().rows().empty());
}

TEST_F(Catalogue, EntryWithEmptyTextCanBeSelected) {
    // The description is not well-formed UTF-8, so the entry's text is empty. Its code is still
    // kept, shown and selectable.
    loadOk("8\td\tS\xE3o Paulo");
    EXPECT_EQ(catalogue.items(), (Items{{"", 8}}));
    EXPECT_EQ(label, "C\xF3"
                     "digo: 8");
    EXPECT_TRUE(includeEnabled);
}

TEST_F(Catalogue, HostNotFoundAfterALoadEmptiesTheBox) {
    loadOk("12\td\tPraia\n13\td\tSerra");
    http.reply = []() -> std::string {
        throw SocketError(SocketError::kHostNotFound, "Host not found");
    };
    EXPECT_THROW(std::rethrow_exception(reload()), Abort);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(boxSize, 0);
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    // One run for the first load and one for the failure.
    EXPECT_EQ(ruleRuns, 2);
    // memGalerias keeps the previous reply's rows.
    ASSERT_EQ(catalogue.memGalerias().rows().size(), 2u);
    EXPECT_EQ(catalogue.memGalerias().rows()[1].Codigo, 13);
    EXPECT_EQ(http.calls.back(), "disconnect");
}

TEST_F(Catalogue, OtherFailureRunsTheRuleAndLeaves) {
    // A failure other than host not found ends with the client's own exception class and shows no
    // box. It still runs the rule with the box emptied, and memGalerias keeps the one row from the
    // first load.
    loadOk("12\td\tPraia");
    http.reply = []() -> std::string {
        throw HttpStatusError(500, "HTTP/1.1 500 Internal Server Error");
    };
    EXPECT_THROW(std::rethrow_exception(reload()), HttpStatusError);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    EXPECT_EQ(catalogue.memGalerias().rows().size(), 1u);
    EXPECT_EQ(http.calls,
              (std::vector<std::string>{"GET " + kUrl, "disconnect", "GET " + kUrl, "disconnect"}));
}

TEST_F(Catalogue, ReloadReplacesTheEntries) {
    // The earlier select(1) does not carry over: after a reload the first entry is selected again.
    loadOk("1\td\tA\n2\td\tB");
    catalogue.select(1);
    loadOk("3\td\tC");
    EXPECT_EQ(catalogue.items(), (Items{{"C", 3}}));
    EXPECT_EQ(catalogue.selectedIndex(), 0);
    EXPECT_EQ(label, "C\xF3"
                     "digo: 3");
}

// The box empties at the click; the entries and the rule come with the reply,
// and the reload has ended (a next one may start) by the time `ended` runs.
TEST_F(Catalogue, TheBoxEmptiesAtOnceAndFillsWhenTheReplyComes) {
    loadOk("1\td\tA\n2\td\tB");
    http.calls.clear();
    http.reply = [] { return std::string("3\td\tC"); };
    // start() alone empties the box through an Entries change, but it sends no GET and runs
    // neither the rule nor the ending. endings is still 1 from loadOk.
    start();
    EXPECT_TRUE(catalogue.reloading());
    EXPECT_EQ(boxSize, 0);
    EXPECT_EQ(boxIndex, -1);
    EXPECT_EQ(ruleRuns, 1);  // the rule waits for the reply
    EXPECT_TRUE(http.calls.empty());
    EXPECT_EQ(endings, 1);

    loop.runUntilIdle();
    EXPECT_EQ(endings, 2);
    EXPECT_FALSE(endedFailure);
    EXPECT_FALSE(reloadingAtTheEnd);
    EXPECT_EQ(rulesAtTheEnd, 2);  // the rule ran before `ended`
    EXPECT_EQ(boxSize, 1);
    EXPECT_EQ(label, "C\xF3"
                     "digo: 3");
    EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect"}));
}

// A cancelled reload (the window closing) says nothing more: no rule, no
// `ended`, no request; the client is disconnected. A reload asked for while
// one is under way cancels it; so does the catalogue going.
TEST_F(Catalogue, ACancelledReloadEndsWithoutAWord) {
    // The cancel goes to the client and is followed by a disconnect. No GET, rule run or ending
    // follows, and the box stays as start() emptied it.
    loadOk("1\td\tA");
    http.calls.clear();
    start();
    catalogue.cancelReload();
    loop.runUntilIdle();
    EXPECT_FALSE(catalogue.reloading());
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(ruleRuns, 1);
    EXPECT_EQ(boxSize, 0);
    EXPECT_EQ(http.calls, (std::vector<std::string>{"cancel", "disconnect"}));
    catalogue.cancelReload();  // nothing under way: nothing happens
    EXPECT_EQ(http.calls.size(), 2u);

    http.calls.clear();
    // The second start cancels the first, so the log shows its cancel and disconnect before the
    // one GET, and only one ending is added.
    start();
    start();
    loop.runUntilIdle();
    EXPECT_EQ(endings, 2);
    EXPECT_EQ(http.calls,
              (std::vector<std::string>{"cancel", "disconnect", "GET " + kUrl, "disconnect"}));

    http.calls.clear();
    {
        // Destroying the catalogue mid-reload cancels it: the ending must never run, and no
        // request stays under way in the client.
        GalleryCatalogue going;
        going.reload(http, ui, kUrl, [](std::exception_ptr) { ADD_FAILURE() << "ended"; });
    }
    loop.runUntilIdle();
    EXPECT_EQ(http.calls, (std::vector<std::string>{"cancel", "disconnect"}));
    EXPECT_EQ(http.underWay(), 0u);
}

}  // namespace
}  // namespace pelicarta
