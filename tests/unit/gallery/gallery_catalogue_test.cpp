#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_catalogue.h"
#include "gallery/load_galleries.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

using Items = std::vector<GalleryItem>;

// Answers each GET from a script and logs every call.
class FakeHttp : public HttpClient {
public:
    std::function<std::string()> reply = [] { return std::string(); };
    std::vector<std::string> calls;

    std::string get(const std::string& url) override {
        calls.push_back("GET " + url);
        return reply();
    }
    void disconnect() override { calls.push_back("disconnect"); }
};

const std::string kUrl = "http://site.example/galerias.php";

TEST(LoadGalleries, UrlIsBaseSiteAndGaleriaJoined) {
    TConfig config;
    config.BaseSite = "http://site.example/";
    TSitePaths paths;
    paths.Galeria = "lista.php?x=1";
    EXPECT_EQ(galleryListUrl(config, paths), "http://site.example/lista.php?x=1");
}

TEST(LoadGalleries, ReadsTheReplyAndDisconnects) {
    FakeHttp http;
    test::FakeUi ui;
    GalleryTable table;
    Items items{{"kept", 99}};
    http.reply = [] { return std::string("1\td\tA\r\n2\td\tB\r\n"); };
    LoadGalleries(http, ui, kUrl, table, items);
    EXPECT_EQ(items, (Items{{"kept", 99}, {"A", 1}, {"B", 2}}));
    EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect"}));
    EXPECT_TRUE(ui.shown.empty());
}

TEST(LoadGalleries, HostNotFoundShowsTheBoxAndAborts) {
    FakeHttp http;
    test::FakeUi ui;
    GalleryTable table;
    Items items;
    http.reply = []() -> std::string { throw SocketError(SocketError::kHostNotFound, "Host not found"); };
    EXPECT_THROW(LoadGalleries(http, ui, kUrl, table, items), Abort);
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

TEST(LoadGalleries, OtherFailuresPassOutUnchanged) {
    struct Case {
        const char* what;
        std::function<std::string()> reply;
        std::string text;
    };
    const Case cases[] = {
        {"refused", []() -> std::string { throw SocketError(SocketError::kConnectionRefused, "Connection refused"); },
         "Connection refused"},
        {"timed out", []() -> std::string { throw SocketError(SocketError::kTimedOut, "Read timed out"); },
         "Read timed out"},
        {"status", []() -> std::string { throw HttpStatusError(404, "HTTP/1.1 404 Not Found"); },
         "HTTP/1.1 404 Not Found"},
        {"other", []() -> std::string { throw Error("Something else"); }, "Something else"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHttp http;
        test::FakeUi ui;
        GalleryTable table;
        Items items;
        http.reply = c.reply;
        try {
            LoadGalleries(http, ui, kUrl, table, items);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.text);
        }
        EXPECT_TRUE(ui.shown.empty());
        EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect"}));
    }
}

TEST(LoadGalleries, StatusErrorKeepsItsType) {
    FakeHttp http;
    test::FakeUi ui;
    GalleryTable table;
    Items items;
    http.reply = []() -> std::string { throw HttpStatusError(302, "HTTP/1.1 302 Found"); };
    try {
        LoadGalleries(http, ui, kUrl, table, items);
        ADD_FAILURE() << "no failure";
    } catch (const HttpStatusError& e) {
        EXPECT_EQ(e.status(), 302);
    }
}

// The catalogue with a window stand-in that mirrors it through the listener.
class Catalogue : public ::testing::Test {
protected:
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
    void loadOk(const std::string& body) {
        http.reply = [body] { return body; };
        catalogue.reload(http, ui, kUrl);
    }

    FakeHttp http;
    test::FakeUi ui;
    GalleryCatalogue catalogue;
    int entryChanges = 0, ruleRuns = 0, boxSize = -1, boxIndex = -2;
    std::string label = " ";
    bool includeEnabled = false;
};

TEST_F(Catalogue, StartsEmpty) {
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(catalogue.labelText(), " ");
    EXPECT_FALSE(catalogue.includeEnabled());
    EXPECT_FALSE(catalogue.selectedCode().has_value());
    EXPECT_FALSE(catalogue.memGalerias().isOpen());
}

TEST_F(Catalogue, LoadSelectsTheFirstEntry) {
    loadOk("12\td\tPraia\n-5\td\tSerra\n");
    EXPECT_EQ(catalogue.items(), (Items{{"Praia", 12}, {"Serra", -5}}));
    EXPECT_EQ(boxSize, 2);
    EXPECT_EQ(boxIndex, 0);
    EXPECT_EQ(label, "C\xF3" "digo: 12");
    EXPECT_TRUE(includeEnabled);
    EXPECT_EQ(catalogue.selectedCode(), 12);
    EXPECT_EQ(ruleRuns, 1);

    catalogue.select(1);
    EXPECT_EQ(label, "C\xF3" "digo: -5");
    EXPECT_EQ(catalogue.selectedCode(), -5);
    catalogue.select(-1);
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    EXPECT_EQ(ruleRuns, 3);
    EXPECT_THROW(catalogue.select(2), std::out_of_range);
    EXPECT_THROW(catalogue.select(-2), std::out_of_range);
}

TEST_F(Catalogue, EmptyReplyLeavesNothingSelected) {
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
    loadOk("8\td\tS\xE3o Paulo");
    EXPECT_EQ(catalogue.items(), (Items{{"", 8}}));
    EXPECT_EQ(label, "C\xF3" "digo: 8");
    EXPECT_TRUE(includeEnabled);
}

TEST_F(Catalogue, HostNotFoundAfterALoadEmptiesTheBox) {
    loadOk("12\td\tPraia\n13\td\tSerra");
    http.reply = []() -> std::string { throw SocketError(SocketError::kHostNotFound, "Host not found"); };
    EXPECT_THROW(catalogue.reload(http, ui, kUrl), Abort);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(catalogue.selectedIndex(), -1);
    EXPECT_EQ(boxSize, 0);
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    EXPECT_EQ(ruleRuns, 2);
    // memGalerias keeps the previous reply's rows.
    ASSERT_EQ(catalogue.memGalerias().rows().size(), 2u);
    EXPECT_EQ(catalogue.memGalerias().rows()[1].Codigo, 13);
    EXPECT_EQ(http.calls.back(), "disconnect");
}

TEST_F(Catalogue, OtherFailureRunsTheRuleAndLeaves) {
    loadOk("12\td\tPraia");
    http.reply = []() -> std::string { throw HttpStatusError(500, "HTTP/1.1 500 Internal Server Error"); };
    EXPECT_THROW(catalogue.reload(http, ui, kUrl), HttpStatusError);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(catalogue.items().empty());
    EXPECT_EQ(label, " ");
    EXPECT_FALSE(includeEnabled);
    EXPECT_EQ(catalogue.memGalerias().rows().size(), 1u);
    EXPECT_EQ(http.calls, (std::vector<std::string>{"GET " + kUrl, "disconnect", "GET " + kUrl, "disconnect"}));
}

TEST_F(Catalogue, ReloadReplacesTheEntries) {
    loadOk("1\td\tA\n2\td\tB");
    catalogue.select(1);
    loadOk("3\td\tC");
    EXPECT_EQ(catalogue.items(), (Items{{"C", 3}}));
    EXPECT_EQ(catalogue.selectedIndex(), 0);
    EXPECT_EQ(label, "C\xF3" "digo: 3");
}

}  // namespace
}  // namespace pelicarta
