// Saves that fail part-way: the previous settings must stay loadable, the
// messages are those of the settings file, and nothing is reported as saved.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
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
    explicit FileSizeCap(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) ADD_FAILURE() << "setrlimit failed";
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

class SettingsFailureTest : public SettingsTest {
protected:
    void SetUp() override {
        old_ = sample();
        file.SaveConfig(old_);
        file.saveSitePaths({"/g", "/i", "/f", "t"});
        oldPlc_ = dir.read("Pelicarta.plc");
        changed_ = old_;
        changed_.Config.Username = std::string(300, 'n');
        changed_.Config.Password = "nova";
        changed_.ImageLimits.MaxImagem = 1;
        ui.shown.clear();
    }

    std::size_t oldTextSize() const { return zlibUncompress(oldPlc_).size(); }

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
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsWriteFailed});
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_FALSE(dir.exists("Pelicarta.ini.new"));
    expectOldSettingsLoad();
}

TEST_F(SettingsFailureTest, ConnectionOptionsThatCannotBeWrittenShowTheMessageAndAbort) {
    {
        FileSizeCap cap(oldTextSize());
        EXPECT_THROW(file.saveConexao({ThumbFolderLayout::Subfolder}), Abort);
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsWriteFailed});
    EXPECT_EQ(ui.shown.back().caption, kSettingsWriteFailedCaption);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    expectOldSettingsLoad();
    EXPECT_EQ(load().Conexao.PastaMiniaturas, ThumbFolderLayout::Backslash);
}

TEST_F(SettingsFailureTest, APlainFileThatCannotBeReplacedShowsTheMessageAndAborts) {
    ASSERT_EQ(::mkdir(dir.file("Pelicarta.ini.new").c_str(), 0700), 0);
    expectWriteFailedThenAbort();
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    ASSERT_EQ(::rmdir(dir.file("Pelicarta.ini.new").c_str()), 0);
    expectOldSettingsLoad();
}

TEST_F(SettingsFailureTest, AFailedPackKeepsTheOldFileAndTheNewValuesForTheNextLoad) {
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
    while (noise.size() < 200000) {
        const char c = static_cast<char>(random() % 256);
        if (c != '\r' && c != '\n') noise += c;
    }
    const std::string text = zlibUncompress(oldPlc_) + "[Ruido]\r\nx=" + noise + "\r\n";
    dir.write("Pelicarta.ini", text);
    {
        FileSizeCap cap(text.size() + 1);
        EXPECT_FALSE(file.CompressConfig(file.iniPath()));
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kSettingsPackFailed});
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(dir.read("Pelicarta.plc"), oldPlc_);
    EXPECT_FALSE(dir.exists("Pelicarta.plc.new"));
    EXPECT_EQ(dir.read("Pelicarta.ini"), text) << "kept for the next load";
    EXPECT_TRUE(file.CompressConfig(file.iniPath()));
    EXPECT_EQ(plcText(), text);
}

TEST_F(SettingsFailureTest, SiteSaveRunsItsHookBeforeTheMessageAndAborts) {
    ASSERT_EQ(::mkdir(dir.file("Pelicarta.ini.new").c_str(), 0700), 0);
    std::size_t messagesAtHook = 99;
    EXPECT_THROW(
        file.saveSitePaths({"/x", "/y", "/z", "w"}, [&] { messagesAtHook = ui.shown.size(); }),
        Abort);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, kSettingsWriteFailed);
    EXPECT_EQ(messagesAtHook, ui.shown.size() - 1);
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    ASSERT_EQ(::rmdir(dir.file("Pelicarta.ini.new").c_str()), 0);
    expectOldSettingsLoad();
}

// A save over a settings file that cannot be unpacked whole would replace
// every setting with the few keys it writes; it must write nothing instead.
TEST_F(SettingsFailureTest, ASaveOverADamagedFileLeavesItAsItWas) {
    auto flipped = [&](std::size_t at) {
        std::string bytes = oldPlc_;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    const std::string oldText = zlibUncompress(oldPlc_);
    struct Case {
        const char* what;
        std::string plc;
    };
    const Case cases[] = {
        {"a bad zlib header", flipped(1)},
        {"damaged deflate data", flipped(oldPlc_.size() / 2)},
        {"a bad checksum after the whole text", flipped(oldPlc_.size() - 1)},
        {"not a zlib stream", oldText},
        {"settings text over 1 MiB",
         zlibCompress(oldText + "[Ruido]\r\n;" + std::string(1 << 20, 'x') + "\r\n")},
        {"a stream of 64 MiB", zlibBomb(64)},
    };
    struct Save {
        const char* what;
        std::function<void()> run;
    };
    const Save saves[] = {
        {"SaveConfig", [&] { file.SaveConfig(changed_); }},
        {"saveSitePaths",
         [&] {
             file.saveSitePaths({"/x", "/y", "/z", "w"}, [] {});
         }},
        {"writeAccessPrefix", [&] { file.writeAccessPrefix("ZZ"); }},
        {"saveConexao", [&] { file.saveConexao({ThumbFolderLayout::Subfolder}); }},
        {"saveConexao with FTPS, passive and a trusted certificate",
         [&] {
             TConexao c;
             c.Seguranca = ConnectionSecurity::ExplicitFtps;
             c.Modo = DataConnectionMode::Passive;
             c.Confiaveis["h"] = std::string(64, 'A');
             file.saveConexao(c);
         }},
    };
    for (const Case& c : cases) {
        for (const Save& save : saves) {
            SCOPED_TRACE(std::string(save.what) + " over " + c.what);
            dir.write("Pelicarta.plc", c.plc);
            ui.shown.clear();
            EXPECT_THROW(save.run(), Abort);
            EXPECT_EQ(ui.texts(),
                      (std::vector<std::string>{kSettingsLoadFailed, kSettingsWriteFailed}));
            if (!ui.shown.empty()) {
                EXPECT_EQ(ui.shown.back().caption, kSettingsWriteFailedCaption);
                EXPECT_EQ(ui.shown.back().icon, MsgIcon::Error);
            }
            EXPECT_TRUE(dir.read("Pelicarta.plc") == c.plc) << "the file was replaced";
            EXPECT_FALSE(dir.exists("Pelicarta.ini"));
            EXPECT_FALSE(dir.exists("Pelicarta.plc.new"));
            EXPECT_EQ(ui.busyDepth, 0);
        }
    }

    // Without any settings file there is nothing to lose: the save starts
    // from empty text.
    ::unlink(dir.file("Pelicarta.plc").c_str());
    ui.shown.clear();
    file.SaveConfig(changed_);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(plcText().rfind("[Connection]\r\nUsername=" + changed_.Config.Username + "\r\n", 0),
              0u);
    EXPECT_EQ(load().Config.Password, "nova");
}

}  // namespace
}  // namespace pelicarta::test
