// Where the thumbnails go: the backslash name by default, a real subfolder
// with PastaMiniaturas = 1, against a server that refuses a backslash in the
// names of CWD and MKD as Pure-FTPd does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/cp1252.h"

namespace pelicarta::test {
namespace {

namespace fs = std::filesystem;

class ThumbFolderTest : public RunFixture {
protected:
    void refuseBackslash() {
        ftpServer.kill();
        ftpServer.startPyftpdlib(kUser, kPassword, ftpHome.path(), {"--refuse-backslash"});
        settings.Config.Hostname = ftpServer.hostname();
    }

    // Every file under /fotos on the server, relative to it.
    std::vector<std::string> storedFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(ftpFile("fotos")))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), ftpFile("fotos")).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

using Files = std::vector<std::string>;
using States = std::vector<std::int16_t>;

TEST_F(ThumbFolderTest, AServerRefusingABackslashFailsTheDefaultLayoutAndTakesTheSubfolder) {
    refuseBackslash();
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    run();

    EXPECT_EQ(states(), (States{stError, stError}));
    for (int i = 0; i < queue->table().rowCount(); ++i) {
        const std::string whole = cp1252ToUtf8(record->errorText(queue->table().row(i).Id));
        // The thumbnail folder is what failed, and the subfolder is the remedy.
        EXPECT_EQ(whole.rfind("O servidor FTP não deixou abrir ou criar a pasta das miniaturas", 0),
                  0u)
            << whole;
        EXPECT_NE(whole.find("Subpasta da galeria"), std::string::npos) << whole;
        EXPECT_NE(whole.find("(553 Prohibited file name)"), std::string::npos) << whole;
        // The row says the server's reply.
        EXPECT_EQ(messages()[static_cast<std::size_t>(i)], "553 Prohibited file name");
    }
    EXPECT_EQ(queue->pending().size(), 2u);
    for (const std::string& f : storedFiles())
        EXPECT_EQ(f.rfind("th-"), std::string::npos) << "no thumbnail: " << f;

    settings.Conexao.PastaMiniaturas = ThumbFolderLayout::Subfolder;
    run();

    EXPECT_EQ(states(), (States{stDone, stDone}));
    EXPECT_TRUE(queue->pending().empty());
    for (const char* thumb : {"12/thumbs/th-a-7.jpg", "12/thumbs/th-b-8.jpg"}) {
        ASSERT_TRUE(onServer(std::string("fotos/") + thumb)) << thumb;
        // A whole JPEG arrived (the prepared file itself is gone with the run).
        const std::string stored = readFile(ftpFile(std::string("fotos/") + thumb));
        ASSERT_GT(stored.size(), 4u) << thumb;
        EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF") << thumb;
        EXPECT_EQ(stored.substr(stored.size() - 2), "\xFF\xD9") << thumb;
    }
    EXPECT_TRUE(onServer("fotos/12/a-7.jpg"));
    EXPECT_TRUE(onServer("fotos/12/b-8.jpg"));
    for (const std::string& f : storedFiles()) EXPECT_EQ(f.find('\\'), std::string::npos) << f;
}

TEST_F(ThumbFolderTest, TheDefaultLayoutStoresTheBackslashNameAsBefore) {
    queueFiles({photo("a.jpg")});
    run();
    EXPECT_EQ(states(), (States{stDone}));
    EXPECT_EQ(storedFiles(), (Files{"12/a-5.jpg", "12\\thumbs/th-a-5.jpg"}));
}

// The run reads the option at its start: saving it in the middle of a run
// changes nothing until the next one.
TEST_F(ThumbFolderTest, AChangeDuringARunAppliesFromTheNextRun) {
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    events.onEntryStarted = [&](std::int32_t) {
        settings.Conexao.PastaMiniaturas = ThumbFolderLayout::Subfolder;
    };
    run();
    EXPECT_EQ(states(), (States{stDone, stDone}));
    events.onEntryStarted = {};
    queueFiles({photo("c.jpg")});
    run();
    EXPECT_EQ(states(), (States{stDone, stDone, stDone}));
    EXPECT_EQ(storedFiles(),
              (Files{"12/a-5.jpg", "12/b-6.jpg", "12/c-7.jpg", "12/thumbs/th-c-7.jpg",
                     "12\\thumbs/th-a-5.jpg", "12\\thumbs/th-b-6.jpg"}));
}

}  // namespace
}  // namespace pelicarta::test
