/*
 * Runs helper processes for desktop tests and wraps a private Xvfb display, optionally managed by
 * openbox, which is inspected with xprop and xwininfo. spawn forks and execs a child with an exact
 * environment, stdin from /dev/null, optional output redirection and a parent-death signal.
 * runTool collects such a child's output through a pipe and reaps it, while startProcess leaves
 * the child running for stopProcess to end. XSession's constructor starts Xvfb, reads its display
 * number from a pipe on fd 3, polls until xprop gets an answer, then starts openbox if asked;
 * ready_ is set only when every step passed, and failure_ holds the reason otherwise. Every query
 * builds env() from display_, so queries mean something only on a ready session.
 */
#include "tests/gui/desktop/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

extern char** environ;

namespace pelicarta::test {

namespace {

// Builds the null-terminated pointer array that execvpe needs. The pointers point into `strings`,
// so they stay valid only while that vector lives unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// fork + exec, so that the child can ask to end with its parent.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd,
            std::vector<std::pair<int, int>> moves = {}) {
    // Both arrays are built before fork, so the child only calls dup2, open and exec on memory it
    // already has.
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    // The parent's PID is taken before fork, so the child can tell whether the parent died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The parent gets the child's PID, or -1 when fork failed; every line after this one runs only
    // in the child.
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended between fork and prctl, the child has been reparented and the death
    // signal will never come, so it exits at once with 127.
    if (::getppid() != parent) ::_exit(127);
    // The moves are applied before the output redirection; Xvfb's pipe end goes to fd 3 this way.
    // dup2 leaves the new descriptor without FD_CLOEXEC, so it survives exec while the O_CLOEXEC
    // original closes.
    for (const auto& [from, to] : moves) ::dup2(from, to);
    // An outFd of -1, as for openbox, leaves stdout and stderr shared with the test process.
    if (outFd >= 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(outFd, STDERR_FILENO);
    }
    // Stdin reads /dev/null, so a child that reads input gets end of file instead of the test's
    // terminal.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

// Splits on separator, trims spaces, tabs and newlines from each piece and drops blank pieces. For
// example, "0x1, 0x2,\n" with ',' gives {"0x1", "0x2"}, because the last piece "\n" trims to
// nothing.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator)) {
        const auto first = item.find_first_not_of(" \t\n");
        const auto last = item.find_last_not_of(" \t\n");
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    }
    return out;
}

// Returns the integer that follows the first occurrence of label; for example, "  Width: 640" with
// "Width:" gives 640, since stoi skips the leading space. Returns -1 when the label is absent, and
// stoi throws when no number follows.
int fieldOf(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::stoi(text.substr(at + label.size()));
}

}  // namespace

pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logPath) {
    // O_CLOEXEC keeps this descriptor from leaking into the child except through its dup2 onto
    // stdout and stderr. O_TRUNC empties the log on each start. If open fails, out is -1 and the
    // child's output stays inherited.
    const int out = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawn(argv, env, out);
    // Only the parent's copy is closed; the child keeps its duplicates.
    if (out >= 0) ::close(out);
    return pid;
}

// Sends SIGTERM, then polls up to 100 times at 20 ms (about 2 s) for the exit. After that it sends
// SIGKILL and waits blocking, so the child is reaped either way. A PID of -1, from a failed spawn
// or a manager never started, is ignored.
void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

ToolOutput runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    // A pipe failure returns the default ToolOutput: exit code -1 and empty text.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = spawn(argv, env, fds[1]);
    ::close(fds[1]);
    ToolOutput out;
    char buffer[4096];
    // The output is read to end of file before waitpid, so a child writing more than the pipe
    // holds is never stuck waiting on a parent that is itself waiting.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports -1 instead of an exit status.
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Calls done up to `tries` times with 50 ms sleeps between, then once more. With the default of
// 400 tries that is about 20 s and 401 calls.
bool waitUntil(const std::function<bool()>& done, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

XSession::XSession(bool withWindowManager) : withManager_(withWindowManager) {
    // Xvfb picks a free display number and writes it to fd 3. Without
    // -noreset the server resets whenever its last client leaves, and a
    // client connecting meanwhile is refused: without a window manager every
    // xprop or xwininfo of the tests is such a last client.
    int fds[2];
    // On any failure in the constructor, ready_ stays false and failure_ names the failed step, so
    // callers must check ready() before querying.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "pipe";
        return;
    }
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string size =
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    // The pipe's write end becomes fd 3 in the child, where -displayfd 3 makes Xvfb write its
    // display number. Its own output goes to /dev/null.
    server_ =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
              {"PATH=/usr/bin:/bin"}, null, {{fds[1], 3}});
    if (null >= 0) ::close(null);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file, a read error, or 20 s without a byte
    // (each poll has its own 20 s). For example, "99\n" gives number "99" and display ":99".
    while (::poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    // An empty number also covers a missing Xvfb: the child exits with 127 and the pipe reaches
    // end of file.
    if (number.empty()) {
        failure_ = "Xvfb gave no display number (is xvfb installed? scripts/setup.sh)";
        return;
    }
    display_ = ":" + number;
    // A zero exit of xprop on the root window is taken as the server accepting clients.
    if (!waitUntil([this] {
            return runTool({"xprop", "-root", "_NET_SUPPORTED"}, env()).exitCode == 0;
        })) {
        failure_ =
            "Xvfb on " + display_ + " takes no clients (x11-utils gives xprop: scripts/setup.sh)";
        return;
    }
    if (withManager_) {
        // A manager that could not open the display yet is started again.
        const bool managing = waitUntil([this] {
            int status = 0;
            // An openbox that already exited is reaped and forgotten, so the next poll spawns a
            // new one; manager_ always holds the live PID that the destructor stops.
            if (manager_ > 0 && ::waitpid(manager_, &status, WNOHANG) == manager_) manager_ = -1;
            if (manager_ <= 0) manager_ = spawn({"openbox", "--sm-disable"}, env(), -1);
            // xprop prints a WINDOW-typed property as "window id # 0x..."; property() returns that
            // text once openbox has set the property.
            return property("root", "_NET_SUPPORTING_WM_CHECK").find("window id") !=
                   std::string::npos;
        });
        if (!managing) {
            failure_ =
                "openbox did not start managing " + display_ + " (scripts/setup.sh installs it)";
            return;
        }
    }
    ready_ = true;
}

XSession::~XSession() {
    // openbox is stopped before the X server it is a client of.
    stopProcess(manager_);
    stopProcess(server_);
}

std::vector<std::string> XSession::env() const {
    // Nothing is inherited from the test process: each tool sees only the display, a fixed PATH
    // and a UTF-8 locale.
    return {"DISPLAY=" + display_, "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

std::string XSession::property(const std::string& window, const std::string& name) const {
    std::vector<std::string> argv{"xprop"};
    if (window == "root") {
        argv.push_back("-root");
    } else {
        argv.insert(argv.end(), {"-id", window});
    }
    argv.push_back(name);
    const ToolOutput out = runTool(argv, env());
    // A nonzero exit from xprop, such as for an unknown window id, gives "".
    if (out.exitCode != 0) return {};
    const auto eq = out.text.find(" = ");
    // For example, "_NET_WM_PID(CARDINAL) = 4242\n" gives "4242".
    if (eq != std::string::npos) return split(out.text.substr(eq + 3), '\n').front();
    const auto colon = out.text.find("): window id #");  // "NAME(WINDOW): window id # 0x..."
    // "): window id #" at colon+3 leaves "window id # 0x..."; output with neither form gives "".
    return colon == std::string::npos ? std::string()
                                      : split(out.text.substr(colon + 3), '\n').front();
}

ToolOutput XSession::run(const std::vector<std::string>& argv) const {
    return runTool(argv, env());
}

pid_t XSession::start(const std::vector<std::string>& argv) const {
    // No log path is given, so the tool's output goes to /dev/null.
    return startProcess(argv, env());
}

std::vector<std::string> XSession::clients() const {
    if (!withManager_) {
        // No manager keeps a list: the root's children that are mapped.
        std::vector<std::string> out;
        const ToolOutput tree = runTool({"xwininfo", "-root", "-children"}, env());
        for (const std::string& line : split(tree.text, '\n')) {
            // Only lines that begin with "0x" are child windows in xwininfo's tree; the id is the
            // line's first word.
            if (line.rfind("0x", 0) != 0) continue;
            const std::string id = line.substr(0, line.find(' '));
            // One more xwininfo run per child; "IsViewable" in its map state keeps only windows
            // that are mapped and shown.
            if (runTool({"xwininfo", "-id", id}, env()).text.find("IsViewable") !=
                std::string::npos)
                out.push_back(id);
        }
        return out;
    }
    // For example, "window id # 0x400007, 0x600003" is split after '#' on ',' into {"0x400007",
    // "0x600003"}; an unset list has no '#' and gives none.
    const std::string list = property("root", "_NET_CLIENT_LIST");
    const auto hash = list.find('#');
    if (hash == std::string::npos) return {};
    return split(list.substr(hash + 1), ',');
}

std::string XSession::captionOf(const std::string& window) const {
    const std::string value = property(window, "_NET_WM_NAME");
    // xprop prints the name in double quotes; they are stripped, so "\"Editor\"" gives "Editor".
    // An unset or unquoted value gives "".
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    return value.substr(1, value.size() - 2);
}

int XSession::pidOf(const std::string& window) const {
    const std::string value = property(window, "_NET_WM_PID");
    // stoi throws if the value is not numeric.
    return value.empty() ? -1 : std::stoi(value);
}

Rect XSession::clientRect(const std::string& window) const {
    const ToolOutput out = runTool({"xwininfo", "-id", window}, env());
    // Each field that xwininfo did not print, for example when the window is gone, comes back as
    // -1.
    return {fieldOf(out.text, "Absolute upper-left X:"),
            fieldOf(out.text, "Absolute upper-left Y:"), fieldOf(out.text, "Width:"),
            fieldOf(out.text, "Height:")};
}

bool XSession::framed(const std::string& window) const {
    return !property(window, "_NET_FRAME_EXTENTS").empty();
}

Rect XSession::outerRect(const std::string& window) const {
    Rect r = clientRect(window);
    const std::vector<std::string> extents = split(property(window, "_NET_FRAME_EXTENTS"), ',');
    // The extents are read in the order left, right, top, bottom. For example, a client at (10,30)
    // of 640x480 with extents 1,1,20,1 gives (9,10) and 642x501; any count other than four returns
    // the client area.
    if (extents.size() != 4) return r;
    const int left = std::stoi(extents[0]), right = std::stoi(extents[1]);
    const int top = std::stoi(extents[2]), bottom = std::stoi(extents[3]);
    return {r.x - left, r.y - top, r.width + left + right, r.height + top + bottom};
}

std::string XSession::waitForWindowOf(pid_t pid,
                                      const std::function<bool(const std::string&)>& accept) const {
    std::string found;
    // Uses waitUntil's default bound (about 20 s). It returns the first window whose _NET_WM_PID
    // matches pid, whose caption is set and which `accept`, if given, takes; otherwise found stays
    // "".
    waitUntil([&] {
        for (const std::string& w : clients()) {
            if (pidOf(w) == pid && !captionOf(w).empty() && (!accept || accept(w))) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace pelicarta::test
