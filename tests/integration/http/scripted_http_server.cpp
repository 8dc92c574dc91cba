/*
 * Runs tests/servers/http_server.py in a forked child with a JSON reply configuration and optional
 * TLS files, and learns its port from the child's stdout. The server appends each request to
 * requests.log as "clientport hexbytes". log() decodes those lines, and requests() and
 * clientPorts() return the two columns in the same order. parseRequestHead splits a raw request
 * head into its request line and headers. The destructor kills the child with SIGKILL and reaps
 * it.
 */
#include "tests/integration/http/scripted_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace pelicarta::test {
namespace {

// Reads the port line the server prints once it listens; gives up after 15 s.
int readPortLine(int fd) {
    std::string line;
    // Up to 150 polls of 100 ms each, stopping at the first newline, end of file or read error.
    // For example, "43127\n" gives 43127, since stoi stops at the newline.
    for (int waited = 0; waited < 150 && line.find('\n') == std::string::npos; ++waited) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    if (line.find('\n') == std::string::npos) throw std::runtime_error("HTTP test server did not start");
    return std::stoi(line);
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Two hex digits make one byte, so "4745" gives "GE"; an odd trailing digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

// TLS is on exactly when a certificate path is given, which also makes base() use https.
ScriptedHttpServer::ScriptedHttpServer(const std::string& configJson, const TlsFiles& tls) : tls_(!tls.certificate.empty()) {
    dir_.write("config.json", configJson);
    // The log is created empty, so log() reads no entries before the first request.
    dir_.write("requests.log", "");
    std::vector<std::string> args = {"/usr/bin/python3", sourceDir() + "/tests/servers/http_server.py",
                                     "--config", dir_.file("config.json"), "--log", dir_.file("requests.log")};
    if (tls_) args.insert(args.end(), {"--tls-cert", tls.certificate, "--tls-key", tls.key});
    // The argument array is built before fork, so the child only redirects and execs.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errors = dir_.file("stderr.txt");

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // On any failure, the child is killed and reaped before rethrowing, so no server outlives a
    // failed constructor.
    try {
        if (pid_ < 0) throw std::runtime_error("fork failed");
        port_ = readPortLine(out[0]);
    } catch (...) {
        ::close(out[0]);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        throw;
    }
    ::close(out[0]);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string ScriptedHttpServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::pair<int, std::string>> ScriptedHttpServer::log() const {
    std::vector<std::pair<int, std::string>> entries;
    std::istringstream log(dir_.read("requests.log"));
    for (std::string line; std::getline(log, line);) {
        const auto space = line.find(' ');
        // A line without a space is skipped.
        if (space == std::string::npos) continue;
        entries.emplace_back(std::stoi(line.substr(0, space)), fromHex(line.substr(space + 1)));
    }
    return entries;
}

std::vector<std::string> ScriptedHttpServer::requests() const {
    std::vector<std::string> heads;
    for (auto& entry : log()) heads.push_back(std::move(entry.second));
    return heads;
}

std::vector<int> ScriptedHttpServer::clientPorts() const {
    std::vector<int> ports;
    for (const auto& entry : log()) ports.push_back(entry.first);
    return ports;
}

// Returns the first header with exactly this name (case matters), or "" when there is none;
// `found`, if given, tells the two cases apart.
std::string RequestHead::header(const std::string& name, bool* found) const {
    for (const auto& [n, v] : headers)
        if (n == name) {
            if (found) *found = true;
            return v;
        }
    if (found) *found = false;
    return {};
}

RequestHead parseRequestHead(const std::string& raw) {
    RequestHead head;
    size_t start = 0;
    // Walks the CRLF-ended lines, stopping at the first empty line (the end of the head) or at
    // text without CRLF. The first line is the request line, and every other line is split at ":
    // ". For example, "GET / HTTP/1.1\r\nHost: a\r\n\r\n" gives request line "GET / HTTP/1.1" and
    // headers {{"Host","a"}}; a line without ": " becomes a name with an empty value.
    for (size_t end; (end = raw.find("\r\n", start)) != std::string::npos && end != start; start = end + 2) {
        const std::string line = raw.substr(start, end - start);
        if (head.requestLine.empty() && start == 0) {
            head.requestLine = line;
            continue;
        }
        const auto colon = line.find(": ");
        head.headers.emplace_back(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return head;
}

}  // namespace pelicarta::test
