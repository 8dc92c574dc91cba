#include "transfer/run_record.h"

#include <filesystem>
#include <fstream>

#include "text/cp1252.h"

namespace pelicarta {

std::string runSummaryText(std::int32_t sent, std::int32_t failed) {
    std::string text = std::to_string(sent) + (sent == 1 ? " foto enviada" : " fotos enviadas");
    if (failed > 0) text += ", " + std::to_string(failed) + " com erro";
    return text;
}

RunRecord::RunRecord(std::string logPath, std::function<std::string()> now)
    : logPath_(std::move(logPath)), now_(std::move(now)) {}

void RunRecord::runStarted(std::int32_t total) {
    append("== " + now_() + ": transferência de " + std::to_string(total) +
           (total == 1 ? " foto" : " fotos"));
}

void RunRecord::entryFinished(const EntryOutcome& outcome) {
    if (outcome.state < 0)
        errors_[outcome.id] = outcome.errorText;
    else
        errors_.erase(outcome.id);
    // The queued path is the OS's own bytes (a name that is not UTF-8 is the
    // system's 8-bit text); the other texts are Windows-1252.
    const std::string path = isValidUtf8(outcome.path) ? outcome.path : cp1252ToUtf8(outcome.path);
    std::string line = now_() + "  " + (outcome.state < 0 ? "Erro     " : "Concluído") +
                       "  galeria " + std::to_string(outcome.gallery) + "  " + path;
    if (!outcome.remotePhoto.empty())
        line +=
            " -> " + cp1252ToUtf8(outcome.remotePhoto) + ", " + cp1252ToUtf8(outcome.remoteThumb);
    if (outcome.state < 0) line += "\n    " + cp1252ToUtf8(outcome.errorText);
    append(line);
}

void RunRecord::runEnded(std::int32_t sent, std::int32_t failed) {
    append("== " + now_() + ": " + cp1252ToUtf8(runSummaryText(sent, failed)) + "\n");
}

void RunRecord::runNotice(const std::string& text) {
    append("   " + now_() + ": " + cp1252ToUtf8(text));
}

std::string RunRecord::errorText(std::int32_t id) const {
    const auto it = errors_.find(id);
    return it == errors_.end() ? std::string() : it->second;
}

void RunRecord::append(const std::string& utf8Line) {
    if (logPath_.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(logPath_).parent_path(), ignored);
    std::ofstream out(logPath_, std::ios::app | std::ios::binary);
    out << utf8Line << '\n';
    out.flush();
    if (!out) writable_ = false;
}

}  // namespace pelicarta
