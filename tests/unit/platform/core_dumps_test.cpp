// The program and the probe switch core dumps off for themselves at start.
// Each is started with core files allowed and made to end at once; its limit
// is read from /proc while it is still a zombie (not yet waited for), and a
// crash leaves no core file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

struct Ended {
    std::string coreLimit;  // "soft hard" as /proc shows them
    int status = 0;
};

std::string coreLimitOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    const std::string label = "Max core file size";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(label, 0) != 0) continue;
        std::istringstream fields(line.substr(label.size()));
        std::string soft;
        std::string hard;
        fields >> soft >> hard;
        return soft + " " + hard;
    }
    return "not found";
}

// Runs `argv` in `folder` with core files allowed; exit 126 from the child
// means they could not be allowed here.
Ended runToTheEnd(const std::vector<std::string>& argv, const std::string& folder,
                  const char* qpa) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit core{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CORE, &core) != 0) {
            ::getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            ::setrlimit(RLIMIT_CORE, &core);
        }
        ::getrlimit(RLIMIT_CORE, &core);
        if (core.rlim_cur == 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        if (qpa) ::setenv("QT_QPA_PLATFORM", qpa, 1);
        ::alarm(60);  // survives the exec: the run is bounded whatever happens
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    Ended ended{coreLimitOf(pid), 0};
    ::waitpid(pid, &ended.status, 0);
    return ended;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

TEST(CoreDumps, TheProbeSwitchesThemOff) {
    TempDir folder;
    const Ended ended = runToTheEnd({PELICARTA_PROBE_PATH}, folder.path(), nullptr);
    ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status;
    ASSERT_NE(WEXITSTATUS(ended.status), 126) << "core files cannot be allowed here";
    EXPECT_EQ(WEXITSTATUS(ended.status), 2) << "the usage";
    EXPECT_EQ(ended.coreLimit, "0 0");
}

#ifdef PELICARTA_PROGRAM_PATH
TEST(CoreDumps, TheProgramSwitchesThemOffAndACrashLeavesNoCore) {
    TempDir folder;
    // No such platform plugin: Qt aborts at once, as a crash would.
    const Ended ended =
        runToTheEnd({PELICARTA_PROGRAM_PATH}, folder.path(), "pelicarta-no-such-platform");
    ASSERT_FALSE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 126)
        << "core files cannot be allowed here";
    ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.status;
    EXPECT_EQ(WTERMSIG(ended.status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(ended.status));
    EXPECT_EQ(ended.coreLimit, "0 0");
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace pelicarta::test
