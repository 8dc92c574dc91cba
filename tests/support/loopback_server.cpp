/*
 * Starts a test server script under python3 with its output piped back, reads the port it reports,
 * and later reaps or kills the child by its PID. start() stops any earlier server first, so one
 * object runs at most one server.
 */
#include "tests/support/loopback_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

// The first line the script prints; empty when it ends or 15 s pass first.
std::string readFirstLine(int fd) {
    std::string line;
    // At most 150 polls of 100 ms, about 15 s. A read of 0 bytes means the script closed its
    // output or ended, and stops the wait.
    for (int waited = 0; waited < 150 && line.find('\n') == std::string::npos; ++waited) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        line.append(buffer, static_cast<size_t>(count));
    }
    const auto end = line.find('\n');
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

int portOf(const std::string& line) {
    // Accepts both "PORT 2121" and "2121"; text that stoi cannot read gives 0, which start()
    // treats as a failure.
    const std::string digits = line.rfind("PORT ", 0) == 0 ? line.substr(5) : line;
    try {
        return std::stoi(digits);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

void LoopbackServer::start(const std::string& script, const std::vector<std::string>& args,
                           const std::string& errorFile) {
    stop();
    std::vector<std::string> command{"/usr/bin/python3", sourceDir() + "/tests/servers/" + script};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    // In the child, stdout goes into the pipe. If execv fails, the child exits with status 127 and
    // the parent reads an empty line.
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (!errorFile.empty()) {
            const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
        }
        // Only the three standard streams go to the server, as QProcess does.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // A failed fork leaves pid_ negative, so no read is tried and the empty line leads to the
    // error below.
    const std::string line = pid_ > 0 ? readFirstLine(out[0]) : std::string();
    ::close(out[0]);
    port_ = portOf(line);
    if (port_ <= 0) {
        stop();
        throw std::runtime_error(script + " did not report its port (is /usr/bin/python3 with " +
                                 "python3-pyftpdlib installed?); it printed \"" + line + "\"");
    }
}

bool LoopbackServer::waitForExit(int milliseconds) {
    // Checks every 50 ms; 200 ms allows checks at 0, 50, 100, 150 and 200. With no child running,
    // it returns true at once.
    for (int waited = 0; pid_ > 0 && waited <= milliseconds; waited += 50) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        ::usleep(50 * 1000);
    }
    return pid_ <= 0;
}

void LoopbackServer::stop() {
    // SIGKILL cannot be ignored, and the blocking waitpid then reaps the child so that no zombie
    // is left.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace pelicarta::test
