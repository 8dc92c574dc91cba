// The probe's exit code tells a script whether the operation worked: 0 only
// when nothing reported a failure.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace pelicarta::test {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;
};

// Runs the probe with its own key folder; stdout and stderr together.
Outcome probe(const std::vector<std::string>& args, const std::string& configHome) {
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome, "PATH=/usr/bin:/bin",
                                 "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{PELICARTA_PROBE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Outcome out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.output.append(buffer, n);
    ::close(pipeFds[0]);
    if (spawned != 0) return out;
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

const char* const kWriteFailed = "message=Erro ao salvar configura\xC3\xA7oes";
const char* const kLoadFailed = "message=N\xC3\xA3o foi possivel carregar os parametros iniciais";

class ProbeExit : public testing::Test {
protected:
    TempDir keys;
    TempDir folder;
};

TEST_F(ProbeExit, ASaveThatCouldNotWriteExitsNonZero) {
    const Outcome missingFolder =
        probe({"settings-save", folder.file("nao-existe"), "Prefixo=XY"}, keys.path());
    EXPECT_NE(missingFolder.output.find(kWriteFailed), std::string::npos) << missingFolder.output;
    EXPECT_EQ(missingFolder.exitCode, 1);

    // A settings file that is a folder cannot be read nor replaced.
    ASSERT_EQ(::mkdir(folder.file("Pelicarta.plc").c_str(), 0700), 0);
    const Outcome blocked = probe({"settings-save", folder.path(), "Prefixo=XY"}, keys.path());
    EXPECT_NE(blocked.output.find(kWriteFailed), std::string::npos) << blocked.output;
    EXPECT_EQ(blocked.exitCode, 1);
}

TEST_F(ProbeExit, ALoadThatReportedAFailureExitsNonZero) {
    folder.write("Pelicarta.plc", "isto nao e zlib");
    const Outcome out = probe({"settings-load", folder.path()}, keys.path());
    EXPECT_NE(out.output.find(kLoadFailed), std::string::npos) << out.output;
    EXPECT_EQ(out.exitCode, 1);
}

TEST_F(ProbeExit, SettingThePrefixInAFreshFolderAndReadingItBackExitZero) {
    const Outcome save =
        probe({"settings-save", folder.path(), "Prefixo=XY", "BaseSite=http://site/"}, keys.path());
    EXPECT_EQ(save.output, "");
    EXPECT_EQ(save.exitCode, 0);
    const Outcome load = probe({"settings-load", folder.path()}, keys.path());
    EXPECT_NE(load.output.find("BaseSite=http://site/"), std::string::npos) << load.output;
    EXPECT_EQ(load.output.find("message="), std::string::npos) << load.output;
    EXPECT_EQ(load.exitCode, 0);
}

TEST_F(ProbeExit, WrongArgumentsStillExitTwo) {
    EXPECT_EQ(probe({"settings-save"}, keys.path()).exitCode, 2);
    EXPECT_EQ(probe({"settings-save", folder.path(), "Desconhecido=1"}, keys.path()).exitCode, 2);
}

}  // namespace
}  // namespace pelicarta::test
