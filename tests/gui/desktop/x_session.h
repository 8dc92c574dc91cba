#pragma once
// A display of the test's own, as on a desktop: an Xvfb on a free display
// number, with the openbox window manager unless asked otherwise, both started
// here and stopped by their PIDs. What the window manager sees is read with
// the X tools (xprop, xwininfo), as a user's desktop would show it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pelicarta::test {

struct ToolOutput {
    int exitCode = -1;
    std::string text;  // stdout and stderr together
};

// Starts `argv` with exactly `env`; stdout/stderr to `logPath` ("" = /dev/null).
// The child is ended (SIGTERM) if the test process dies.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logPath = {});
void stopProcess(pid_t pid);
ToolOutput runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Polls `done` every 50 ms, at most `tries` times; a bound, not a timing check.
bool waitUntil(const std::function<bool()>& done, int tries = 400);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XSession {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    explicit XSession(bool withWindowManager = true);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    bool ready() const { return ready_; }
    std::string failure() const { return failure_; }

    // The windows the window manager manages (_NET_CLIENT_LIST), in hex;
    // without one, the mapped children of the root.
    std::vector<std::string> clients() const;
    // One property's value as xprop prints it after " = " ("" when unset).
    std::string property(const std::string& window, const std::string& name) const;
    // _NET_WM_NAME, the caption the window manager shows.
    std::string captionOf(const std::string& window) const;
    int pidOf(const std::string& window) const;
    // The client area on the screen (xwininfo).
    Rect clientRect(const std::string& window) const;
    // The outer rectangle: the client area widened by _NET_FRAME_EXTENTS;
    // the client area itself when the window has no frame.
    Rect outerRect(const std::string& window) const;
    bool framed(const std::string& window) const;
    // A tool run on this display (xprop, xdotool...), to its end.
    ToolOutput run(const std::vector<std::string>& argv) const;
    // A tool started on this display; stopProcess ends it, or waitpid reaps it.
    pid_t start(const std::vector<std::string>& argv) const;
    // A managed window of that process whose caption is set; "" if none came.
    std::string waitForWindowOf(pid_t pid,
                                const std::function<bool(const std::string&)>& accept = {}) const;

private:
    std::vector<std::string> env() const;
    std::string display_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    bool withManager_ = true;
    bool ready_ = false;
    std::string failure_;
};

}  // namespace pelicarta::test
