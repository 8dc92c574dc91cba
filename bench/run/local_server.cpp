/*
 * Starts a Python server script as a child process and learns its port from what it prints. The
 * constructor forks, points the child's standard output into a pipe and execs the interpreter; the
 * parent reads the first line and takes its last number as the port, stopping the child and
 * throwing if none comes. stop() serves both that failure path and the destructor.
 */
#include "bench/run/local_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace pelicarta::bench {
namespace {

// The first line the child prints, read within the deadline.
std::string readFirstLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or a failed poll loops back to recompute the time left, so the whole wait
        // never passes the deadline.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of file or a read error ends the wait with whatever text came.
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

int lastNumber(const std::string& line) {
    const auto end = line.find_last_of("0123456789");
    if (end == std::string::npos) return 0;
    const auto start = line.find_last_not_of("0123456789", end);
    return std::stoi(line.substr(start == std::string::npos ? 0 : start + 1, end - start));
}

}  // namespace

LocalServer::LocalServer(const std::string& script, const std::vector<std::string>& args) {
    const std::string scriptPath = test::sourceDir() + "/tests/servers/" + script;
    std::vector<std::string> argv{"/usr/bin/python3", scriptPath};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child gets SIGTERM if this process dies; the check after it catches a parent that
        // died before the request took effect.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(out[1]);
    const std::string line = readFirstLine(out[0], 15000);
    close(out[0]);
    port_ = lastNumber(line);
    if (port_ <= 0) {
        stop();
        throw std::runtime_error(script + " did not report its port (got \"" + line + "\")");
    }
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits up to 50 times 100 ms, about 5 s, for the child to exit after SIGTERM before it is
    // killed outright.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace pelicarta::bench
