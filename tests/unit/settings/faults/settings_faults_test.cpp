// Saves of the settings under faults: the disk fills up at any byte, the
// folder cannot be written, the process is killed at any moment. Each save
// runs in a child process; afterwards the parent loads, and must get either
// the settings from before the save or the new ones, whole: never a mix, never
// the defaults, and "Pelicarta.plc" is always one complete zlib stream.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "platform/errors.h"
#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta::test {
namespace {

// Runs `save` in a child process (the settings code has no threads, so a fork
// is safe) and returns the child's wait status. Exit 0: the save returned;
// 1: it aborted; 2: anything else escaped; 3: the child's own set-up failed.
int inChild(const std::function<bool()>& setUp, const std::function<void()>& save) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        if (!setUp()) ::_exit(3);
        try {
            save();
        } catch (const Abort&) {
            code = 1;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool capFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The folder read-only, seen only by this process (its own mount namespace).
bool readOnlyFolder(const std::string& folder) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

// True when `bytes` is exactly one complete zlib stream.
bool completeStream(const std::string& bytes) {
    if (bytes.empty()) return false;
    std::string out(1 << 20, '\0');
    uLongf outSize = out.size();
    uLong inSize = bytes.size();
    const int rc = ::uncompress2(reinterpret_cast<Bytef*>(out.data()), &outSize,
                                 reinterpret_cast<const Bytef*>(bytes.data()), &inSize);
    return rc == Z_OK && inSize == bytes.size();
}

bool sameSettings(const Settings& a, const Settings& b) {
    const TConfig& x = a.Config;
    const TConfig& y = b.Config;
    const TImageLimits& l = a.ImageLimits;
    const TImageLimits& m = b.ImageLimits;
    return x.Username == y.Username && x.Password == y.Password && x.Hostname == y.Hostname &&
           x.BasePath == y.BasePath && x.BaseSite == y.BaseSite && l.MaxImagem == m.MaxImagem &&
           l.MaxImagemH == m.MaxImagemH && l.MaxThumb == m.MaxThumb && l.MaxThumbH == m.MaxThumbH;
}

bool samePaths(const TSitePaths& a, const TSitePaths& b) {
    return a.Galeria == b.Galeria && a.Insere == b.Insere && a.Foto == b.Foto && a.Thumb == b.Thumb;
}

class SettingsFaultTest : public SettingsTest {
protected:
    void SetUp() override {
        before_ = sample();
        after_ = sample();
        after_.Config = {std::string(120, 'u'), "outra senha", "ftp.novo.example", "/www/fotos",
                         "http://novo.example/"};
        after_.ImageLimits = {1024, 200, 768, 150, 123};
        file.SaveConfig(before_);
        file.saveSitePaths(pathsBefore_);
        plcBefore_ = dir.read("Pelicarta.plc");
        textBefore_ = plcText();
        ui.shown.clear();
    }

    void restoreBefore() {
        for (const char* name : {"Pelicarta.ini", "Pelicarta.ini.new", "Pelicarta.plc.new"})
            std::filesystem::remove_all(dir.file(name));
        dir.write("Pelicarta.plc", plcBefore_);
    }

    // Loads; the result must be the settings from before or the new ones,
    // whole. Returns true for the new ones.
    bool loadsBeforeOrAfter(const std::string& what) {
        ui.shown.clear();
        const Settings s = load();
        const TSitePaths p = file.readSitePaths();
        EXPECT_TRUE(ui.shown.empty()) << what << ": the load showed " << ui.texts().front();
        EXPECT_TRUE(completeStream(dir.read("Pelicarta.plc"))) << what << ": Pelicarta.plc damaged";
        EXPECT_FALSE(dir.exists("Pelicarta.ini")) << what;
        const bool old = sameSettings(s, before_) && samePaths(p, pathsBefore_);
        const bool fresh = (sameSettings(s, after_) && samePaths(p, pathsBefore_)) ||
                           (sameSettings(s, before_) && samePaths(p, pathsAfter_));
        EXPECT_TRUE(old || fresh) << what
                                  << ": neither the settings from before nor the new ones:\n"
                                  << plcText();
        return fresh;
    }

public:
    void saveConfig() { file.SaveConfig(after_); }
    void saveSitePaths() { file.saveSitePaths(pathsAfter_); }

protected:
    Settings before_;
    Settings after_;
    const TSitePaths pathsBefore_{"/g", "/i", "/f", "t"};
    const TSitePaths pathsAfter_{"/galerias.php", "/insere.php?g=", "&foto=", "miniaturas"};
    std::string plcBefore_;
    std::string textBefore_;
};

struct Save {
    const char* name;
    void (SettingsFaultTest::*run)();
};
const Save kSaves[] = {{"SaveConfig", &SettingsFaultTest::saveConfig},
                       {"saveSitePaths", &SettingsFaultTest::saveSitePaths}};

TEST_F(SettingsFaultTest, DiskFullAtAnyByte) {
    for (const Save& save : kSaves) {
        int aborted = 0;
        // Every cap from nothing at all to more than the whole text needs.
        for (rlim_t cap = 0; cap <= textBefore_.size() + 200; cap += 7) {
            restoreBefore();
            const int status =
                inChild([&] { return capFileSize(cap); }, [&] { (this->*save.run)(); });
            const std::string what =
                std::string(save.name) + " capped at " + std::to_string(cap) + " bytes";
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1)
                << what << ": status " << status;
            aborted += WEXITSTATUS(status);
            const bool fresh = loadsBeforeOrAfter(what);
            if (WEXITSTATUS(status) == 1) {
                EXPECT_FALSE(fresh) << what << ": reported failed, yet saved";
            }
        }
        EXPECT_GT(aborted, 0) << save.name << ": no cap made the save fail";
    }
}

// Root writes anywhere, so the folder is made unwritable in the ways that
// stop root too: a directory in the place of a file the save must replace,
// or a read-only mount of the folder.
TEST_F(SettingsFaultTest, FolderNotWritable) {
    const std::vector<std::vector<const char*>> plants = {
        {"Pelicarta.ini.new"}, {"Pelicarta.plc.new"}, {"Pelicarta.ini.new", "Pelicarta.plc.new"}};
    for (const Save& save : kSaves) {
        for (const auto& plant : plants) {
            restoreBefore();
            std::string what = save.name;
            for (const char* name : plant) {
                ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0700), 0);
                what += std::string(" with a folder named ") + name;
            }
            const int status = inChild([] { return true; }, [&] { (this->*save.run)(); });
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << what;
            EXPECT_EQ(dir.read("Pelicarta.plc"), plcBefore_) << what;
            for (const char* name : plant) std::filesystem::remove(dir.file(name));
            loadsBeforeOrAfter(what);
        }
        restoreBefore();
        const int status =
            inChild([&] { return readOnlyFolder(dir.path()); }, [&] { (this->*save.run)(); });
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            ADD_FAILURE()
                << "cannot mount the folder read-only in a private namespace (needs CAP_SYS_ADMIN)";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << save.name << " on a read-only folder";
        EXPECT_EQ(dir.read("Pelicarta.plc"), plcBefore_);
        EXPECT_FALSE(loadsBeforeOrAfter(std::string(save.name) + " on a read-only folder"));
    }
}

TEST_F(SettingsFaultTest, KilledAtAnyMoment) {
    std::mt19937 random(20261215);
    for (const Save& save : kSaves) {
        // How long one save takes here, to spread the kills over it.
        restoreBefore();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(inChild([] { return true; }, [&] { (this->*save.run)(); }), 0);
        const auto spanUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        int fresh = 0;
        constexpr int kTries = 60;
        for (int i = 0; i < kTries; ++i) {
            restoreBefore();
            const pid_t pid = ::fork();
            if (pid == 0) {
                try {
                    (this->*save.run)();
                } catch (...) {
                }
                ::_exit(0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (spanUs + 1)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            fresh +=
                loadsBeforeOrAfter(std::string(save.name) + " killed, try " + std::to_string(i))
                    ? 1
                    : 0;
        }
        RecordProperty(std::string(save.name) + "_new_after_kill", fresh);
    }
}

}  // namespace
}  // namespace pelicarta::test
