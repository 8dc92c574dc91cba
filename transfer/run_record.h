#pragma once
// The record of the upload runs: each run's photos (local path, gallery,
// remote names, state, the whole error text, time) appended to a text file
// that the user can open, and the last error text of each row, which the grid
// shows whole where the row's Msg is cut.
//
// Each line is appended with one write and flushed to the disk before the run
// goes on, so a run cut short keeps what it did and a line cut by a power loss
// hides nothing before it. An entry's start is written too ("Enviando"): when
// the program was killed, the next record made over the same file says which
// photos were under way and cannot be confirmed. A run ended by closing the
// window ends with the photos sent, failed, interrupted and not tried, each
// not tried one by its full path. The file is made private (0600), never
// through a symbolic link; control characters are written escaped (\xNN); past
// kRotateBytes it is moved to "<name>.1" (replacing the one before) and
// started anew.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>

#include "transfer/upload_run.h"

namespace pelicarta {

// "198 fotos enviadas, 2 com erro"; "1 foto enviada"; Windows-1252.
std::string runSummaryText(std::int32_t sent, std::int32_t failed);

class RunRecord : public RunObserver {
public:
    // `logPath`: the file appended to (UTF-8 text; its folder is made when
    // missing); empty keeps no file. `now`: the local date and time (ASCII).
    RunRecord(std::string logPath, std::function<std::string()> now);

    static constexpr std::uintmax_t kRotateBytes = 4 * 1024 * 1024;

    void runStarted(std::int32_t total) override;
    void entryStarted(std::int32_t id, const std::string& path) override;
    void entryFinished(const EntryOutcome& outcome) override;
    void runEnded(std::int32_t sent, std::int32_t failed) override;
    void runCancelled(const RunCancellation& cancellation) override;
    // A notice of the run (no row's) is a line of the record.
    void runNotice(const std::string& text) override;

    // The whole text of the row's last error; empty when it has none.
    std::string errorText(std::int32_t id) const;
    const std::string& logPath() const { return logPath_; }
    // False after a line could not be written (the run goes on regardless).
    bool writable() const { return writable_; }

private:
    void append(const std::string& utf8Line);
    // The note of a run that ended without its end line (a killed program).
    void noteUnfinishedRun();

    std::string logPath_;
    std::function<std::string()> now_;
    std::unordered_map<std::int32_t, std::string> errors_;
    bool writable_ = true;
};

}  // namespace pelicarta
