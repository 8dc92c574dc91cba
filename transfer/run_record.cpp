#include "transfer/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "text/cp1252.h"

namespace pelicarta {

std::string runSummaryText(std::int32_t sent, std::int32_t failed) {
    std::string text = std::to_string(sent) + (sent == 1 ? " foto enviada" : " fotos enviadas");
    if (failed > 0) text += ", " + std::to_string(failed) + " com erro";
    return text;
}

namespace {

const char* const kStartedMark = "  Enviando   ";

// Control characters (a line feed in a file name, say) written as \xNN, so
// that no text can start a line of its own.
std::string escaped(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The queued path is the OS's own bytes: a name that is not UTF-8 is the
// system's 8-bit text.
std::string utf8Path(const std::string& path) {
    return isValidUtf8(path) ? path : cp1252ToUtf8(path);
}

// The last `bytes` of the file (whole lines), or nothing.
std::string tailOf(const std::string& path, std::uintmax_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    std::string out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        const std::uintmax_t from = size > bytes ? size - bytes : 0;
        out.resize(static_cast<std::size_t>(size - from));
        const ssize_t got = ::pread(fd, out.data(), out.size(), static_cast<off_t>(from));
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (from > 0) {
            const auto firstLine = out.find('\n');
            out = firstLine == std::string::npos ? std::string() : out.substr(firstLine + 1);
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

RunRecord::RunRecord(std::string logPath, std::function<std::string()> now)
    : logPath_(std::move(logPath)), now_(std::move(now)) {
    noteUnfinishedRun();
}

// A run whose last header is a start, not an end: the program ended in the
// middle of it. The entries it had started and not finished cannot be
// confirmed: they may or may not be on the site.
void RunRecord::noteUnfinishedRun() {
    if (logPath_.empty()) return;
    const std::string tail = tailOf(logPath_, 256 * 1024);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < tail.size();) {
        const std::size_t end = tail.find('\n', at);
        lines.push_back(tail.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::size_t header = lines.size();
    for (std::size_t i = lines.size(); i-- > 0;)
        if (lines[i].rfind("== ", 0) == 0) {
            header = i;
            break;
        }
    if (header == lines.size() || lines[header].find(": transfer") == std::string::npos) return;
    std::vector<std::string> open;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto mark = line.find(kStartedMark);
        if (mark != std::string::npos) {
            open.push_back(line.substr(mark + std::string(kStartedMark).size()));
            continue;
        }
        for (const char* state : {"  Conclu", "  Erro     "}) {
            const auto at = line.find(state);
            if (at == std::string::npos) continue;
            // "galeria N  <path>[ -> ...]": the path as the start line wrote it.
            for (auto it = open.begin(); it != open.end(); ++it)
                if (line.find(*it, at) != std::string::npos) {
                    open.erase(it);
                    break;
                }
        }
    }
    std::string note = "== " + now_() +
                       ": a transferência anterior não terminou (o programa foi fechado de "
                       "repente)";
    if (open.empty()) {
        note += "; nenhuma foto estava sendo enviada\n";
    } else {
        note += "; não é possível confirmar se estas fotos chegaram ao site:";
        for (const std::string& entry : open) note += "\n    sem confirmação: " + entry;
        note += "\n";
    }
    append(note);
}

void RunRecord::runStarted(std::int32_t total) {
    append("== " + now_() + ": transferência de " + std::to_string(total) +
           (total == 1 ? " foto" : " fotos"));
}

void RunRecord::entryStarted(std::int32_t /*id*/, const std::string& path) {
    append(now_() + kStartedMark + escaped(utf8Path(path)));
}

void RunRecord::entryFinished(const EntryOutcome& outcome) {
    if (outcome.state < 0)
        errors_[outcome.id] = outcome.errorText;
    else
        errors_.erase(outcome.id);
    // The queued path is the OS's own bytes (a name that is not UTF-8 is the
    // system's 8-bit text); the other texts are Windows-1252.
    const std::string path = utf8Path(outcome.path);
    std::string line = now_() + "  " + (outcome.state < 0 ? "Erro     " : "Concluído") +
                       "  galeria " + std::to_string(outcome.gallery) + "  " + escaped(path);
    if (!outcome.remotePhoto.empty())
        line += " -> " + escaped(cp1252ToUtf8(outcome.remotePhoto)) + ", " +
                escaped(cp1252ToUtf8(outcome.remoteThumb));
    if (outcome.state < 0) line += "\n    " + escaped(cp1252ToUtf8(outcome.errorText));
    append(line);
}

void RunRecord::runEnded(std::int32_t sent, std::int32_t failed) {
    append("== " + now_() + ": " + cp1252ToUtf8(runSummaryText(sent, failed)) + "\n");
}

void RunRecord::runCancelled(const RunCancellation& c) {
    std::string text = "== " + now_() + ": interrompida ao fechar o programa: " +
                       cp1252ToUtf8(runSummaryText(c.sent, c.failed));
    for (const std::string& path : c.interrupted)
        text += "\n    interrompida (confira no site): " + escaped(utf8Path(path));
    for (const std::string& path : c.notTried)
        text += "\n    não enviada: " + escaped(utf8Path(path));
    append(text + "\n");
}

void RunRecord::runNotice(const std::string& text) {
    append("   " + now_() + ": " + escaped(cp1252ToUtf8(text)));
}

std::string RunRecord::errorText(std::int32_t id) const {
    const auto it = errors_.find(id);
    return it == errors_.end() ? std::string() : it->second;
}

void RunRecord::append(const std::string& utf8Line) {
    if (logPath_.empty()) return;
    const std::filesystem::path path(logPath_);
    std::error_code ec;
    if (!std::filesystem::exists(path.parent_path(), ec)) {
        std::filesystem::create_directories(path.parent_path(), ec);
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    // A full file goes aside, replacing the one before; never through a link.
    struct stat info {};
    if (::lstat(logPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) >= kRotateBytes)
        std::rename(logPath_.c_str(), (logPath_ + ".1").c_str());
    const int fd =
        ::open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        writable_ = false;
        return;
    }
    const std::string line = utf8Line + '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written < line.size() || ::fdatasync(fd) != 0) writable_ = false;
    ::close(fd);
}

}  // namespace pelicarta
