/*
 * Runs a Python HTTP server script as a child process and reads back what it logged, for tests.
 * The constructor writes the JSON config and two empty log files into a scratch directory, then
 * starts the script with their paths, adding certificate and key arguments when a certificate is
 * given. Each requests.log line holds a client port, a space and the request bytes in hex. log
 * decodes these lines, and requests and clientPorts each keep one half of every pair. closed.log
 * holds one port per line, and parseRequestHead splits a raw request into its request line and
 * headers.
 */
#include "tests/integration/platform/curl/scripted_http_server.h"

#include <sstream>
#include <stdexcept>

namespace pelicarta::test {
namespace {

// Turns each pair of hex digits into one byte, so "4142" gives "AB". A trailing odd digit is
// ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(const std::string& configJson, const TlsFiles& tls)
    : tls_(!tls.certificate.empty()) {
    dir_.write("config.json", configJson);
    // The logs exist before the server starts, so log and closedPorts can read them even when no
    // request or close has been recorded yet.
    dir_.write("requests.log", "");
    dir_.write("closed.log", "");
    std::vector<std::string> args = {"--config", dir_.file("config.json"),
                                     "--log",    dir_.file("requests.log"),
                                     "--closed", dir_.file("closed.log")};
    if (tls_) args.insert(args.end(), {"--tls-cert", tls.certificate, "--tls-key", tls.key});
    server_.start("http_server.py", args, dir_.file("stderr.txt"));
}

std::string ScriptedHttpServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_.port());
}

std::vector<std::pair<int, std::string>> ScriptedHttpServer::log() const {
    std::vector<std::pair<int, std::string>> entries;
    std::istringstream log(dir_.read("requests.log"));
    for (std::string line; std::getline(log, line);) {
        const auto space = line.find(' ');
        // A line with no space, such as an empty one, is skipped rather than failing in stoi.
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

std::vector<int> ScriptedHttpServer::closedPorts() const {
    std::vector<int> ports;
    std::istringstream log(dir_.read("closed.log"));
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) ports.push_back(std::stoi(line));
    return ports;
}

// The name must match exactly, case included, and the first match wins. found is optional, and a
// missing header returns an empty string.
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
    // The loop stops at the first empty line, which ends the head, or when no CRLF is left. A last
    // line without CRLF is never read.
    for (size_t end; (end = raw.find("\r\n", start)) != std::string::npos && end != start;
         start = end + 2) {
        const std::string line = raw.substr(start, end - start);
        // Only the line at offset 0 is taken as the request line; every later line is read as a
        // header.
        if (head.requestLine.empty() && start == 0) {
            head.requestLine = line;
            continue;
        }
        // The separator must be colon plus space. A line without it becomes a header whose name is
        // the whole line and whose value is empty.
        const auto colon = line.find(": ");
        head.headers.emplace_back(line.substr(0, colon),
                                  colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return head;
}

}  // namespace pelicarta::test
