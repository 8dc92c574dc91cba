// The upload run against real servers on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/posix/posix_paths.h"

#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "text/cp1252.h"

namespace pelicarta::test {
namespace {

using Labels = std::vector<std::string>;
using Positions = std::vector<int>;

class UploadRunTest : public RunFixture {};

TEST_F(UploadRunTest, ThreePhotosAreStoredRegisteredAndDone) {
    queueFiles({photo("a.jpg", 2000, 1500), photo("B C.jpg", 300, 400), photo("c.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stDone}));
    EXPECT_TRUE(queue->pending().empty());
    for (const char* f : {"fotos/12/a-5.jpg", "fotos/12/b-c-6.jpg", "fotos/12/c-7.jpg",
                          "fotos/12\\thumbs/th-a-5.jpg", "fotos/12\\thumbs/th-b-c-6.jpg",
                          "fotos/12\\thumbs/th-c-7.jpg"}) {
        EXPECT_TRUE(onServer(f)) << f;
    }
    // The stored files are the prepared ones, not the sources.
    EXPECT_EQ(inspect(ftpFile("fotos/12/a-5.jpg")).size, (ImageSize{500, 375}));
    EXPECT_EQ(siteTargets(), (std::vector<std::string>{"/insere?galeria=12&foto=a-5.jpg",
                                                       "/insere?galeria=12&foto=b-c-6.jpg",
                                                       "/insere?galeria=12&foto=c-7.jpg"}));
    EXPECT_EQ(view.labels, (Labels{"1/3", "1/3", "2/3", "3/3"}));
    EXPECT_EQ(view.maximum, 300);
    EXPECT_EQ(view.positions, (Positions{0, 0, 100, 200, 300}));
    EXPECT_EQ(view.columnWidth, 123);
    EXPECT_FALSE(view.visible);
    EXPECT_GT(view.percentChanges, 0);
    EXPECT_EQ(uploadRun->FDone(), 3);
    EXPECT_EQ(uploadRun->FPercent(), 100);
    EXPECT_FALSE(uploadRun->FRunning());
    EXPECT_FALSE(uploadRun->inProgress());
    // One session: one connection, closed at the end.
    EXPECT_EQ(ftpClients.made(), 1);
    EXPECT_EQ(ftpClients.open(), 0);
    // The window's commands are taken at the confirmation and given back once.
    EXPECT_EQ(events.confirmed, 1);
    EXPECT_EQ(events.returned, 1);
    EXPECT_TRUE(ui.shown.size() == 1 && ui.shown[0].text == "Iniciar o envio dos arquivos?");
}

TEST_F(UploadRunTest, NoOrCancelToTheQuestionChangesNothing) {
    queueFiles({photo("a.jpg")});
    for (MsgResult answer : {MsgResult::No, MsgResult::Cancel}) {
        ui.answers = {answer};
        run();
        EXPECT_EQ(states(), (std::vector<std::int16_t>{stWaiting}));
        EXPECT_FALSE(view.everShown);
        EXPECT_EQ(events.confirmed, 0);
        EXPECT_EQ(ftpClients.made(), 0);
    }
}

TEST_F(UploadRunTest, ARefusedStoreFailsThatEntryAndTheRunGoesOn) {
    // A folder where the first photo would go makes the server refuse STOR.
    std::filesystem::create_directories(ftpFile("fotos/12/a-5.jpg"));
    queueFiles({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stDone, stDone}));
    // The row says the server's reply; the record (and the cell's tooltip)
    // keep what happened, what to do, and the reply.
    EXPECT_EQ(messages()[0].rfind("550 ", 0), 0u) << messages()[0];
    EXPECT_LE(messages()[0].size(), 100u);
    const std::string whole = cp1252ToUtf8(record->errorText(queue->table().row(0).Id));
    EXPECT_EQ(whole.rfind("O servidor FTP recusou o arquivo (sem permissão", 0), 0u) << whole;
    EXPECT_NE(whole.find("(" + messages()[0] + ")"), std::string::npos) << whole;
    EXPECT_EQ(summaries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 1}}));
    EXPECT_EQ(view.labels, (Labels{"1/3", "1/3", "1/3", "2/3"}));
    ASSERT_EQ(queue->pending().size(), 1u);
    EXPECT_EQ(queue->pending().front().id, queue->table().row(0).Id);
    EXPECT_EQ(view.columnWidth, std::max<int>(123, static_cast<int>(messages()[0].size()) * 5 + 8));
    EXPECT_EQ(events.returned, 1);
    EXPECT_TRUE(ui.texts().size() == 1);  // only the question: entry errors go to the row
}

// The registration comes last, after both files are stored.
TEST_F(UploadRunTest, ARejectedRegistrationFailsTheRowAfterBothFilesAreStored) {
    startSite(R"({"status": 404})");
    queueFiles({photo("a.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError}));
    EXPECT_EQ(cp1252ToUtf8(record->errorText(queue->table().row(0).Id)),
              "O site respondeu com erro ao registrar a foto: confira o Endereço do Site em "
              "Configurações "
              "Servidor e os caminhos em Configurações Pelicarta. (HTTP/1.1 404 Not Found)");
    EXPECT_TRUE(onServer("fotos/12/a-5.jpg"));
    EXPECT_TRUE(onServer("fotos/12\\thumbs/th-a-5.jpg"));
    EXPECT_EQ(siteTargets(), (std::vector<std::string>{"/insere?galeria=12&foto=a-5.jpg"}));
    EXPECT_EQ(queue->pending().size(), 1u);
}

// A thumbnail that cannot be stored leaves the photo unregistered: the site
// never lists a photo without its thumbnail, and a retry does not list it twice.
TEST_F(UploadRunTest, AReadOnlyThumbnailFolderFailsTheRowWithoutRegistering) {
    std::filesystem::create_directories(ftpFile("fotos/12\\thumbs"));
    ftpServer.kill();
    ftpServer.startPyftpdlib(kUser, kPassword, ftpHome.path(), {"--read-only", "fotos/12\\thumbs"});
    settings.Config.Hostname = ftpServer.hostname();
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stError}));
    // The row says the server's own reply; the run's record says it in the
    // user's words, with the reply.
    for (const std::string& m : messages()) EXPECT_EQ(m.rfind("550 ", 0), 0u) << m;
    const std::string record = readFile(recordDir.file("transferencias.log"));
    EXPECT_NE(record.find("O servidor FTP recusou o arquivo"), std::string::npos) << record;
    EXPECT_NE(record.find("(550 "), std::string::npos) << record;
    EXPECT_TRUE(onServer("fotos/12/a-5.jpg"));
    EXPECT_FALSE(onServer("fotos/12\\thumbs/th-a-5.jpg"));
    EXPECT_TRUE(siteTargets().empty());
    EXPECT_EQ(queue->pending().size(), 2u);

    run();  // the retry registers nothing either
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stError}));
    EXPECT_TRUE(siteTargets().empty());
}

TEST_F(UploadRunTest, AnUnresolvableSiteMarksEachEntryAndReopensTheConnection) {
    startSite();
    settings.Config.BaseSite = "http://nohost.invalid/";
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stError}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Erro na conex\xE3o.", "Erro na conex\xE3o."}));
    EXPECT_TRUE(onServer("fotos/12/a-5.jpg"));
    EXPECT_TRUE(onServer("fotos/12/b-6.jpg"));  // a new connection served the second entry
    EXPECT_EQ(queue->pending().size(), 2u);
}

TEST_F(UploadRunTest, AFailedFirstConnectionTouchesNothing) {
    settings.Config.Password = "wrong";
    queueFiles({photo("a.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stWaiting}));
    EXPECT_FALSE(view.everShown);
    EXPECT_EQ(queue->pending().size(), 1u);
    // The pause after the failed connection, before the error box.
    EXPECT_EQ(runLoop.timers, (std::vector<int>{1000}));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].icon, MsgIcon::Error);
    EXPECT_EQ(cp1252ToUtf8(ui.shown[1].text)
                  .rfind("O servidor FTP recusou o usuário ou a senha: confira-os em "
                         "Configurações Servidor. (530 ",
                         0),
              0u)
        << ui.shown[1].text;
    EXPECT_EQ(ui.shown[1].text.find("wrong"), std::string::npos);  // no password in the text
    EXPECT_TRUE(events.started.empty());
    EXPECT_EQ(events.returned, 1);
    EXPECT_EQ(ftpClients.open(), 0);
}

TEST_F(UploadRunTest, ARowRemovedDuringTheRunIsSkipped) {
    queueFiles({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    // As the first entry begins.
    bool removed = false;
    events.onEntryStarted = [&](std::int32_t) {
        if (removed) return;
        removed = true;
        queue->table().remove(queue->table().findById(2));
    };
    run();

    ASSERT_EQ(queue->table().rowCount(), 2);
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone}));
    EXPECT_FALSE(onServer("fotos/12/b-6.jpg"));
    EXPECT_EQ(view.positions, (Positions{0, 0, 100, 200, 300}));
    EXPECT_TRUE(queue->pending().empty());
}

TEST_F(UploadRunTest, ClearingDuringTheRunStopsAfterTheFileInFlight) {
    queueFiles({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    // As the first entry begins.
    bool cleared = false;
    events.onEntryStarted = [&](std::int32_t) {
        if (!cleared) {
            cleared = true;
            ui.answers = {MsgResult::Yes};
            queue->Clear();
        }
    };
    run();

    EXPECT_EQ(queue->table().rowCount(), 0);
    EXPECT_TRUE(queue->pending().empty());
    EXPECT_FALSE(onServer("fotos/12/b-6.jpg"));
    EXPECT_FALSE(uploadRun->FRunning());
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(ftpClients.open(), 0);
}

TEST_F(UploadRunTest, CancellingStopsWithoutAnotherCommand) {
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    // As the first entry begins: from the run's own event.
    events.onEntryStarted = [&](std::int32_t) { uploadRun->requestCancel(); };
    run();

    EXPECT_FALSE(onServer("fotos/12/a-5.jpg"));
    EXPECT_TRUE(siteTargets().empty());
    EXPECT_EQ(ftpClients.open(), 0);
    EXPECT_FALSE(uploadRun->FRunning());
    EXPECT_EQ(ui.shown.size(), 1u);  // the question only: no error box
}

TEST_F(UploadRunTest, ANonImageUnderAJpegNameFailsBeforeAnyStore) {
    const std::string fake = photos.file("texto.jpg");
    writeFile(fake, "this is not a picture");
    queueFiles({fake, photo("b.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stDone}));
    // The row says the file-open error's own text; the record says what to do.
    EXPECT_EQ(cp1252ToUtf8(messages()[0]).rfind("Não foi possível abrir o arquivo", 0), 0u)
        << messages()[0];
    EXPECT_EQ(cp1252ToUtf8(record->errorText(queue->table().row(0).Id)),
              "O arquivo não é uma foto JPEG ou GIF, ou não pôde ser "
              "lido: confira-o ou remova-o da lista.");
    EXPECT_FALSE(onServer("fotos/12/texto-5.jpg"));
    EXPECT_TRUE(onServer("fotos/12/b-6.jpg"));
}

TEST_F(UploadRunTest, AFileNameHoldingALineFeedIsRefusedWithoutSendingIt) {
    queueFiles({photo("li\nnha.jpg"), photo("b.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stDone}));
    EXPECT_EQ(messages()[0].find('\n'), std::string::npos);
    EXPECT_EQ(messages()[0].find('\r'), std::string::npos);
    EXPECT_TRUE(onServer("fotos/12/b-6.jpg"));
    for (const auto& entry : std::filesystem::directory_iterator(ftpFile("fotos/12")))
        EXPECT_EQ(entry.path().filename().string().find('\n'), std::string::npos);
}

// The server goes away as the first entry begins and comes back at once (on
// another port): that entry's row gets the no-connection message, the run
// connects again and the next entry is sent.
TEST_F(UploadRunTest, AConnectionLostAsAnEntryBeginsFailsItAndTheRunReconnects) {
    queueFiles({photo("a.jpg"), photo("b.jpg")});
    bool killed = false;
    events.onEntryStarted = [&](std::int32_t) {
        if (killed) return;
        killed = true;
        ftpServer.kill();
        ftpServer.startPyftpdlib(kUser, kPassword, ftpHome.path());
        settings.Config.Hostname = ftpServer.hostname();
    };
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stDone}));
    EXPECT_EQ(messages()[0], "Sem conex\xE3o.");
    EXPECT_FALSE(onServer("fotos/12/a-5.jpg"));
    EXPECT_TRUE(onServer("fotos/12/b-6.jpg"));
    EXPECT_TRUE(onServer("fotos/12\\thumbs/th-b-6.jpg"));
    EXPECT_EQ(siteTargets(), (std::vector<std::string>{"/insere?galeria=12&foto=b-6.jpg"}));
    ASSERT_EQ(queue->pending().size(), 1u);
    EXPECT_EQ(queue->pending().front().id, queue->table().row(0).Id);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(view.columnWidth, 123);
}

TEST_F(UploadRunTest, AFailedReopeningEndsTheRunCleanlyWithNothingLost) {
    queueFiles({photo("a.jpg", 2000, 1500), photo("b.jpg"), photo("c.jpg")});
    // At the first progress notification of the photo: the server dies while
    // it is being sent.
    int calls = 0;
    view.onPercent = [&] {
        if (++calls == 1) ftpServer.kill();
    };
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stWaiting, stWaiting}));
    std::vector<std::int32_t> pendingIds;
    for (const auto& e : queue->pending()) pendingIds.push_back(e.id);
    EXPECT_EQ(pendingIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(uploadRun->FRunning());
    EXPECT_FALSE(view.visible);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].icon, MsgIcon::Error);
    EXPECT_EQ(runLoop.timers, (std::vector<int>{1000}));
    EXPECT_EQ(events.returned, 1);
    EXPECT_EQ(ftpClients.open(), 0);
}

TEST_F(UploadRunTest, AGifSourceIsStoredAsGif) {
    const std::string gif = photos.file("anim.gif");
    writeGif(gif, 800, 600);
    queueFiles({gif});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone}));
    EXPECT_EQ(inspect(ftpFile("fotos/12/anim-5.gif")).format, ImageLibrary::kFormatGif);
    EXPECT_EQ(inspect(ftpFile("fotos/12\\thumbs/th-anim-5.gif")).format, ImageLibrary::kFormatGif);
}

// Warmed up when photos are queued, the pool has its workers running before
// the run and starts no more for it.
TEST_F(UploadRunTest, AWarmedUpPoolSendsWithTheWorkersItStartedBeforeTheRun) {
    prepSettings.workers = 2;
    preparer = std::make_unique<WorkerPool>(prepSettings);
    preparer->warmUp();
    EXPECT_EQ(preparer->started(), 2);
    EXPECT_EQ(preparer->livePids().size(), 2u);
    preparer->warmUp();  // nothing more to start
    EXPECT_EQ(preparer->started(), 2);

    queueFiles({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    run();
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stDone}));
    EXPECT_EQ(siteTargets().size(), 3u);
    EXPECT_EQ(preparer->started(), 2);
}

// The next entries are prepared while one is sent; a row removed or a queue
// cleared meanwhile must still cost exactly what the rows say on the server.
TEST_F(UploadRunTest, PhotosPreparedAheadOfARemovedRowOrAClearedQueueAreNeverSent) {
    namespace fs = std::filesystem;
    const auto stored = [&](const std::string& dir) {
        std::set<std::string> names;
        if (fs::exists(ftpFile(dir)))
            for (const auto& f : fs::directory_iterator(ftpFile(dir)))
                if (f.is_regular_file()) names.insert(f.path().filename().string());
        return names;
    };
    prepSettings.workers = 2;
    queueFiles({photo("a.jpg", 2000, 1500), photo("b.jpg"), photo("c.jpg"), photo("d.jpg")});
    // As the first entry begins.
    int points = 0;
    events.onEntryStarted = [&](std::int32_t) {
        if (++points != 1) return;
        queue->table().remove(queue->table().findById(2));
        queue->table().remove(queue->table().findById(4));
    };
    run();
    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone}));
    EXPECT_EQ(stored("fotos/12"), (std::set<std::string>{"a-5.jpg", "c-7.jpg"}));
    EXPECT_EQ(stored("fotos/12\\thumbs"), (std::set<std::string>{"th-a-5.jpg", "th-c-7.jpg"}));
    EXPECT_EQ(siteTargets().size(), 2u);
    EXPECT_EQ(preparer->started(), 2) << "both workers were busy before their entries' turns";

    // A clear as the next run's first entry begins: only the photo in flight.
    queueFiles({photo("e.jpg"), photo("f.jpg"), photo("g.jpg")});
    points = 0;
    events.onEntryStarted = [&](std::int32_t) {
        if (++points != 1) return;
        ui.answers = {MsgResult::Yes};
        queue->Clear();
    };
    ui.answers = {MsgResult::Yes};
    run();
    EXPECT_EQ(queue->table().rowCount(), 0);
    EXPECT_EQ(stored("fotos/12"), (std::set<std::string>{"a-5.jpg", "c-7.jpg", "e-9.jpg"}));
    EXPECT_EQ(stored("fotos/12\\thumbs"),
              (std::set<std::string>{"th-a-5.jpg", "th-c-7.jpg", "th-e-9.jpg"}));
    for (const auto& entry : fs::directory_iterator(work.path()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// The run's files: a folder of its own inside the user's private folder,
// owner-only rights on it and on every prepared file, nothing left after the
// run, and a file of an earlier run under the same name never sent.
TEST_F(UploadRunTest, PreparedFilesLiveInAPrivateFolderOfTheRunAndGoWithIt) {
    namespace fs = std::filesystem;
    const std::string notAPhoto = photos.file("velha.jpg");
    writePng(notAPhoto, 40, 30);
    // What an earlier run could have left under the names this run will use.
    writeFile(work.file("velha-6.jpg"), "an old prepared photo");
    writeFile(work.file("th-velha-6.jpg"), "an old prepared thumbnail");
    queueFiles({photo("a.jpg", 2000, 1500), notAPhoto, photo("c.jpg")});

    // At each entry's start and end, and at each progress notification.
    std::set<std::string> folders;
    int filesSeen = 0;
    const auto look = [&] {
        for (const auto& entry : fs::directory_iterator(work.path())) {
            if (!entry.is_directory()) continue;
            folders.insert(entry.path().string());
            EXPECT_EQ(entry.symlink_status().permissions() & fs::perms::all, fs::perms::owner_all);
            for (const auto& file : fs::directory_iterator(entry.path())) {
                ++filesSeen;
                EXPECT_EQ(file.symlink_status().permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::owner_write)
                    << file.path();
                EXPECT_TRUE(file.is_regular_file()) << file.path();
            }
        }
    };
    events.onEntryStarted = [&](std::int32_t) { look(); };
    events.onEntryFinished = [&](const EntryOutcome&) { look(); };
    view.onPercent = look;
    run();
    events.onEntryStarted = {};
    events.onEntryFinished = {};
    view.onPercent = {};

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stError, stDone}));
    EXPECT_FALSE(onServer("fotos/12/velha-6.jpg"));
    EXPECT_FALSE(onServer("fotos/12\\thumbs/th-velha-6.jpg"));
    EXPECT_EQ(siteTargets().size(), 2u);
    EXPECT_EQ(folders.size(), 1u) << "one private folder for the run";
    EXPECT_GT(filesSeen, 0);
    for (const auto& folder : folders) EXPECT_FALSE(fs::exists(folder)) << "removed after the run";
    EXPECT_EQ(readFile(work.file("velha-6.jpg")), "an old prepared photo");
}

TEST(PrivateWorkFolder, ARuntimeFolderOrTheCacheButNeverALinkOrSomeoneElsesFolder) {
    namespace fs = std::filesystem;
    TempDir home;
    const char* saved[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_CACHE_HOME"),
                           std::getenv("HOME")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                saved[2] ? saved[2] : ""};
    PosixPaths paths;
    ::setenv("XDG_RUNTIME_DIR", home.file("run").c_str(), 1);
    fs::create_directory(home.file("run"));
    EXPECT_EQ(paths.temporaryDirectory(), home.file("run/pelicarta/"));
    EXPECT_EQ(fs::status(home.file("run/pelicarta")).permissions() & fs::perms::all,
              fs::perms::owner_all);
    // A link planted where the folder goes is refused, not followed.
    fs::create_directory(home.file("elsewhere"));
    fs::create_directory(home.file("run2"));
    fs::create_directory_symlink(home.file("elsewhere"), home.file("run2/pelicarta"));
    ::setenv("XDG_RUNTIME_DIR", home.file("run2").c_str(), 1);
    EXPECT_EQ(paths.temporaryDirectory(), "");
    // Without a runtime folder: the cache folder, then ~/.cache.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    fs::create_directory(home.file("cache"));
    EXPECT_EQ(paths.temporaryDirectory(), home.file("cache/pelicarta/"));
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    EXPECT_EQ(paths.temporaryDirectory(), home.file(".cache/pelicarta/"));
    for (int i = 0; i < 3; ++i) {
        const char* name = i == 0 ? "XDG_RUNTIME_DIR" : i == 1 ? "XDG_CACHE_HOME" : "HOME";
        if (saved[i])
            ::setenv(name, keep[i].c_str(), 1);
        else
            ::unsetenv(name);
    }
}

}  // namespace
}  // namespace pelicarta::test
