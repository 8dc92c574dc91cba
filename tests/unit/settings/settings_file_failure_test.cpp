// Saves that fail part-way: the previous settings must stay loadable, the
// messages are those of the settings file, and nothing is reported as saved.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/errors.h"
#include "settings/settings_file.h"
#include "settings/zlib_container.h"
#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta::test {
namespace {

// Caps the size of any file this process writes (root ignores permissions,
// so a cap is how the tests make a write fail); writes past it fail with EFBIG.
class FileSizeCap {
public:
    // SIGXFSZ is ignored first, so a write past the cap fails with an error instead of ending the
    // test process. The previous handler is kept for the destructor.
    explicit FileSizeCap(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit is lowered; the hard limit is copied as it was, so the destructor
        // can raise the soft limit back.
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) ADD_FAILURE() << "setrlimit failed";
    }
    // The cap lasts only as long as this object, so the tests end it with a block before they read
    // or load files again.
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Every test here starts from sample settings saved and packed, with site paths added. changed_
// differs in the username, password and photo width; its 300-character username makes the new text
// longer than the old.
class SettingsFailureTest : public SettingsTest {
protected:
    void SetUp() override {
        old_ = sample();
        file.SaveConfig(old_);
        file.saveSitePaths({"/g", "/i", "/f", "t"});
        // The packed bytes are kept so a test can check that the settings file was left byte for
        // byte.
        oldPlc_ = dir.read("Pelicarta.plc");
        changed_ = old_;
        changed_.Config.Username = std::string(300, 'n');
        changed_.Config.Password = "nova";
        changed_.ImageLimits.MaxImagem = 1;
        // Setup messages are dropped, so each test counts only what its own step shows.
        ui.shown.clear();
    }

    // The length of the settings text once unpacked, used as a file-size cap.
    std::size_t oldTextSize() const { return zlibUncompress(oldPlc_).size(); }

    // A failed write must throw Abort after an error box with only an Ok button. A busyDepth of 0
    // shows that the busy pointer was restored even though an exception was thrown.
    void expectWriteFailedThenAbort() {
        EXPECT_THROW(file.SaveConfig(changed_), Abort);
        ASSERT_FALSE(ui.shown.empty());
        const MessageBoxRequest& last = ui.shown.back();
        EXPECT_EQ(last.text, kSettingsWriteFailed);
        EXPECT_EQ(last.caption, kSettingsWriteFailedCaption);
        EXPECT_EQ(last.icon, MsgIcon::Error);
        EXPECT_EQ(last.buttons, MsgButtons::Ok);
        EXPECT_EQ(ui.busyDepth, 0);
    }

    // Messages are cleared first, so the final check proves that the old file still loads with no
    // message. The site path from SetUp must survive too.
    void expectOldSettingsLoad() {
        ui.shown.clear();
        const Settings s = load();
        EXPECT_EQ(s.Config.Username, old_.Config.Username);
        EXPECT_EQ(s.Config.Password, old_.Config.Password);
        EXPECT_EQ(s.ImageLimits.MaxImagem, old_.ImageLimits.MaxImagem);
        EXPECT_EQ(file.readSitePaths().Thumb, "t");
        EXPECT_TRUE(ui.shown.empty());
    }

    Settings old_;
    Settings changed_;
    std::string oldPlc_;
};

TEST_F(SettingsFailureTest, AKeyThatCannotBeWrittenShowsTheMessageAndAborts) {
    {
        // The unpacked text fits; the first longer value does not.
        FileSizeCap cap(oldTextSize());
        expectWriteFailedThenAbort();
    }
    // Exactly one message: the write failure, with no load message before it.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsWriteFailed});
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_FALSE(dir.exists("Pelicarta.ini.new"));
    expectOldSettingsLoad();
}

TEST_F(SettingsFailureTest, ConnectionOptionsThatCannotBeWrittenShowTheMessageAndAbort) {
    {
        FileSizeCap cap(oldTextSize());
        // The connection options go through the same write path, so they meet the same cap.
        EXPECT_THROW(file.saveConexao({ThumbFolderLayout::Subfolder}), Abort);
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsWriteFailed});
    EXPECT_EQ(ui.shown.back().caption, kSettingsWriteFailedCaption);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    expectOldSettingsLoad();
    // The old file still gives Backslash, not the Subfolder that was being saved.
    EXPECT_EQ(load().Conexao.PastaMiniaturas, ThumbFolderLayout::Backslash);
}

TEST_F(SettingsFailureTest, APlainFileThatCannotBeReplacedShowsTheMessageAndAborts) {
    // A folder at the ".new" name makes the replace step fail with no size cap at all.
    ASSERT_EQ(::mkdir(dir.file("Pelicarta.ini.new").c_str(), 0700), 0);
    expectWriteFailedThenAbort();
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    ASSERT_EQ(::rmdir(dir.file("Pelicarta.ini.new").c_str()), 0);
    expectOldSettingsLoad();
}

TEST_F(SettingsFailureTest, AFailedPackKeepsTheOldFileAndTheNewValuesForTheNextLoad) {
    // A folder at "Pelicarta.plc.new" blocks only the packing step, so the save shows
    // kSettingsPackFailed instead of the write error.
    ASSERT_EQ(::mkdir(dir.file("Pelicarta.plc.new").c_str(), 0700), 0);
    file.SaveConfig(changed_);  // the keys were written: no abort
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsPackFailed});
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    ASSERT_TRUE(dir.exists("Pelicarta.ini"));

    // Still no place to pack: the load reads the plain file and keeps it.
    ui.shown.clear();
    EXPECT_EQ(load().Config.Username, changed_.Config.Username);
    EXPECT_TRUE(dir.exists("Pelicarta.ini"));
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);

    // With the folder gone, the next load packs the plain file, deletes it and shows nothing.
    // Every changed value and the site path from SetUp come through.
    ASSERT_EQ(::rmdir(dir.file("Pelicarta.plc.new").c_str()), 0);
    ui.shown.clear();
    const Settings s = load();
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(s.Config.Username, changed_.Config.Username);
    EXPECT_EQ(s.Config.Password, "nova");
    EXPECT_EQ(s.ImageLimits.MaxImagem, 1);
    EXPECT_EQ(file.readSitePaths().Thumb, "t");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

TEST_F(SettingsFailureTest, APackThatFailsMidWriteLeavesTheOldFileWhole) {
    // Text that does not compress, so the packed file outgrows the plain one.
    std::mt19937 random(7);
    std::string noise;
    // Random bytes without CR or LF stay on one value line, and deflate cannot shrink them.
    while (noise.size() < 200000) {
        const char c = static_cast<char>(random() % 256);
        if (c != '\r' && c != '\n') noise += c;
    }
    const std::string text = zlibUncompress(oldPlc_) + "[Ruido]\r\nx=" + noise + "\r\n";
    dir.write("Pelicarta.ini", text);
    {
        // One byte over the plain text: that file was written before the cap, but the packed
        // stream is larger and hits the cap partway through.
        FileSizeCap cap(text.size() + 1);
        EXPECT_FALSE(file.CompressConfig(file.iniPath()));
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsPackFailed});
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    // The partial packed file is removed, not left beside the old one.
    EXPECT_FALSE(dir.exists("Pelicarta.plc.new"));
    EXPECT_EQ(dir.read("Pelicarta.ini"), text) << "kept for the next load";
    // Without the cap the same plain file packs, and unpacks to exactly the same text.
    EXPECT_TRUE(file.CompressConfig(file.iniPath()));
    EXPECT_EQ(plcText(), text);
}

TEST_F(SettingsFailureTest, SiteSaveRunsItsHookBeforeTheMessageAndAborts) {
    ASSERT_EQ(::mkdir(dir.file("Pelicarta.ini.new").c_str(), 0700), 0);
    // 99 marks the hook as not yet run; inside the hook it becomes the number of messages shown so
    // far.
    std::size_t messagesAtHook = 99;
    EXPECT_THROW(
        file.saveSitePaths({"/x", "/y", "/z", "w"}, [&] { messagesAtHook = ui.shown.size(); }),
        Abort);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, kSettingsWriteFailed);
    // The hook ran when every message but the last had been shown, that is, before the
    // write-failure message.
    EXPECT_EQ(messagesAtHook, ui.shown.size() - 1);
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    ASSERT_EQ(::rmdir(dir.file("Pelicarta.ini.new").c_str()), 0);
    expectOldSettingsLoad();
}

// A damaged settings file never locks the program out of its settings, and
// nothing of it is lost: every save first keeps it beside it byte for byte
// (the first free "Pelicarta.plc.danificado-N"), then writes its keys.
TEST_F(SettingsFailureTest, ASaveOverADamagedFileKeepsItAsideThenWritesItsKeys) {
    // Returns the packed file with one byte at `at` changed by a fixed XOR mask, so each case
    // damages a different part of the stream.
    auto flipped = [&](std::size_t at) {
        std::string bytes = oldPlc_;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    std::string garbage;
    std::mt19937 random(1252);
    // 3000 bytes from a seeded generator, so every run sees the same garbage.
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(random() & 0xFF);
    const std::string oldText = zlibUncompress(oldPlc_);
    const std::vector<std::string> loadMessage{kSettingsLoadFailed};
    const std::vector<std::string> noMessage;
    struct Case {
        const char* what;
        std::string plc;
        std::vector<std::string> messages;  // what the save shows
        mode_t mode = 0600;
    };
    // A stream cut short and an empty file show no message, just as a load reads them without one,
    // yet both are still kept aside as damaged.
    const Case cases[] = {
        {"a bad zlib header", flipped(1), loadMessage},
        {"damaged deflate data", flipped(oldPlc_.size() / 2), loadMessage},
        {"a bad checksum after the whole text", flipped(oldPlc_.size() - 1), loadMessage},
        {"a stream cut in the middle", oldPlc_.substr(0, oldPlc_.size() / 2), noMessage},
        {"an empty file", std::string(), noMessage},
        {"plain text, not a zlib stream", oldText, loadMessage},
        {"random bytes", garbage, loadMessage},
        {"a whole stream of random bytes", zlibCompress(garbage), loadMessage},
        {"settings text over 1 MiB",
         zlibCompress(oldText + "[Ruido]\r\n;" + std::string(1 << 20, 'x') + "\r\n"), loadMessage},
        {"a stream of 64 MiB", zlibBomb(64), loadMessage},
        // Unreadable for a user; root reads it and finds random bytes.
        {"no rights at all", garbage, loadMessage, 0},
    };
    // Each save pairs a run with a check that its own values read back afterwards.
    struct Save {
        const char* what;
        std::function<void()> run;
        std::function<void()> expectWritten;
    };
    const Save saves[] = {
        {"SaveConfig", [&] { file.SaveConfig(changed_); },
         [&] {
             const Settings s = load();
             EXPECT_EQ(s.Config.Username, changed_.Config.Username);
             EXPECT_EQ(s.Config.Password, "nova");
             EXPECT_EQ(s.ImageLimits.MaxImagem, 1);
         }},
        {"saveSitePaths",
         [&] {
             file.saveSitePaths({"/x", "/y", "/z", "w"}, [] {});
         },
         [&] { EXPECT_EQ(file.readSitePaths().Thumb, "w"); }},
        {"writeAccessPrefix", [&] { file.writeAccessPrefix("ZZ"); },
         [&] { EXPECT_EQ(file.readAccessPrefix(), "ZZ"); }},
        {"saveConexao", [&] { file.saveConexao({ThumbFolderLayout::Subfolder}); },
         [&] { EXPECT_EQ(load().Conexao.PastaMiniaturas, ThumbFolderLayout::Subfolder); }},
    };
    // Each pass deletes copy number 1 first, so every case expects its bytes under that same first
    // name.
    const std::string firstCopy = file.damagedCopyPath(1);
    for (const Case& c : cases) {
        for (const Save& save : saves) {
            SCOPED_TRACE(std::string(save.what) + " over " + c.what);
            ::unlink(firstCopy.c_str());
            // The damaged bytes are written first, then the case's mode is set, which is 0 for the
            // unreadable case.
            dir.write("Pelicarta.plc", c.plc);
            ::chmod(dir.file("Pelicarta.plc").c_str(), c.mode);
            ui.shown.clear();
            // No save throws over a damaged file: the file is kept aside and then replaced.
            EXPECT_NO_THROW(save.run());
            EXPECT_EQ(ui.texts(), c.messages);
            ::chmod(firstCopy.c_str(), 0600);  // the copy keeps the rights it had
            EXPECT_TRUE(readFile(firstCopy) == c.plc) << "kept aside byte for byte";
            struct stat st {};
            ASSERT_EQ(::stat(dir.file("Pelicarta.plc").c_str(), &st), 0);
            // Masking with 0600 checks that the owner can read and write the new file, even when
            // the damaged one had mode 0.
            EXPECT_EQ(st.st_mode & 0600, 0600u) << "the new file can be read and written";
            EXPECT_FALSE(dir.exists("Pelicarta.ini"));
            EXPECT_FALSE(dir.exists("Pelicarta.plc.new"));
            EXPECT_EQ(ui.busyDepth, 0);
            ui.shown.clear();
            save.expectWritten();
            for (const std::string& text : ui.texts())
                EXPECT_NE(text, kSettingsLoadFailed) << "the new file is sound";
            EXPECT_FALSE(std::filesystem::exists(file.damagedCopyPath(2))) << "one copy per damage";
        }
    }
}

TEST_F(SettingsFailureTest, AnEarlierKeptCopyIsNeverReplaced) {
    const std::string copies[] = {"primeira", "segunda", "terceira"};
    // A name taken by something else is passed over too.
    ::mkdir(file.damagedCopyPath(2).c_str(), 0700);
    // The folder at number 2 is skipped, so the three saves take numbers 1, 3 and 4.
    const int expectedNumbers[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        dir.write("Pelicarta.plc", copies[i]);
        EXPECT_NO_THROW(file.SaveConfig(changed_));
        EXPECT_EQ(readFile(file.damagedCopyPath(expectedNumbers[i])), copies[i]);
    }
    // The later saves left copies 1 and 3 as they were.
    EXPECT_EQ(readFile(file.damagedCopyPath(1)), copies[0]);
    EXPECT_EQ(readFile(file.damagedCopyPath(3)), copies[1]);
    // A sound file is not copied.
    EXPECT_NO_THROW(file.SaveConfig(changed_));
    // After those saves the file is sound, so one more save makes no fifth copy.
    EXPECT_FALSE(dir.exists("Pelicarta.plc.danificado-5"));
}

// Without a place for the copy nothing is written: the damaged file stays.
TEST_F(SettingsFailureTest, ADamagedFileThatCannotBeKeptAsideIsLeftAsItWas) {
    dir.write("Pelicarta.plc", "danificado");
    // Every permitted copy name is taken by a folder, so no copy can be made.
    for (int n = 1; n <= SettingsFile::kMaxDamagedCopies; ++n)
        ::mkdir(file.damagedCopyPath(n).c_str(), 0700);
    EXPECT_THROW(file.SaveConfig(changed_), Abort);
    // Reading the damaged file shows the load message; failing to keep it aside then shows the
    // write error and aborts.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{kSettingsLoadFailed, kSettingsWriteFailed}));
    EXPECT_EQ(dir.read("Pelicarta.plc"), "danificado");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_EQ(ui.busyDepth, 0);
}

// Without any settings file there is nothing to lose: the save starts from
// empty text and keeps nothing aside.
TEST_F(SettingsFailureTest, ASaveWithoutASettingsFileStartsFromEmptyText) {
    ::unlink(dir.file("Pelicarta.plc").c_str());
    file.SaveConfig(changed_);
    EXPECT_TRUE(ui.shown.empty());
    // rfind with position 0 checks that the text starts with the Connection section and its
    // Username key.
    EXPECT_EQ(plcText().rfind("[Connection]\r\nUsername=" + changed_.Config.Username + "\r\n", 0),
              0u);
    EXPECT_EQ(load().Config.Password, "nova");
    EXPECT_FALSE(dir.exists("Pelicarta.plc.danificado-1"));
}

}  // namespace
}  // namespace pelicarta::test
