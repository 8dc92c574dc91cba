#include "transfer/upload_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "text/text_rules.h"
#include "transfer/remote_naming.h"
#include "transfer/resize_image.h"

namespace pelicarta {

namespace {

const char* const kNoConnection = "Sem conex\xE3o.";
const char* const kConnectionError = "Erro na conex\xE3o.";

std::int64_t fileSizeOrZero(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

UploadRun::UploadRun(RunServices services, Settings& settings, const TSitePaths& sitePaths,
                     PhotoQueue& queue)
    : s_(services), settings_(settings), sitePaths_(sitePaths), queue_(queue) {
    s_.ftp.setWorkHandler([this](std::int64_t count) { idFTPWork(count); });
    s_.ftp.setWaitHandler([this] { whileWaiting(); });
}

void UploadRun::TransferCommand() {
    if (!confirm(s_.ui, "Iniciar o envio dos arquivos?", "Envio de arquivos")) return;
    s_.view.setTransferEnabled(false);
    s_.view.setIncludeEnabled(false);
    inProgress_ = true;
    struct Restore {
        UploadRun& run;
        ~Restore() {
            run.inProgress_ = false;
            run.s_.view.setTransferEnabled(!run.queue_.pending().empty());
            run.s_.view.setIncludeEnabled(run.s_.view.gallerySelected());
        }
    };
    try {
        Restore restore{*this};
        TransferFiles();
    } catch (const std::exception& e) {
        if (!cancelRequested_) showApplicationError(s_.ui, failureText(e, step_, settings_.Config.Hostname));
    } catch (const RunCancelled&) {
        // The window is closing; nothing more to show.
    }
}

void UploadRun::ConnectFTP() {
    const TConfig& config = settings_.Config;
    if (s_.ftp.connected()) return;
    step_ = RunStep::Connect;
    try {
        s_.ftp.connect(config.Hostname, config.Username, config.Password);
    } catch (const RunCancelled&) {
        throw;
    } catch (...) {
        s_.clock.sleepMs(1000);
        throw;
    }
}

void UploadRun::idFTPWork(std::int64_t count) {
    // The state text shows a true percentage of the file being sent.
    std::int64_t value = currentFileSize_ > 0 ? count * 100 / currentFileSize_ : 100;
    percent_ = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 100));
    s_.view.percentChanged();
    breathe();
}

void UploadRun::breathe() {
    s_.ui.processEvents();
    if (cancelRequested_) throw RunCancelled();
}

void UploadRun::whileWaiting() {
    s_.ui.processEventsWhileWaiting();
    if (cancelRequested_) throw RunCancelled();
}

std::int32_t UploadRun::pendingCount() const {
    return static_cast<std::int32_t>(queue_.pending().size());
}

void UploadRun::updateLabel() {
    s_.view.setProgressLabel(std::to_string(done_ + 1) + "/" + std::to_string(total_));
}

void UploadRun::TransferFiles() {
    cancelRequested_ = false;
    ConnectFTP();
    const std::string base = remoteBase(settings_.Config.BasePath);
    // The connection options hold for the whole run: a change saved during
    // it applies from the next one.
    conexao_ = settings_.Conexao;
    const std::string workDir = workDirectory(s_.paths);
    done_ = 0;
    failed_ = 0;
    msgWidth_ = 0;
    total_ = pendingCount();
    if (observer_) observer_->runStarted(total_);
    s_.view.showProgress(total_ * 100);
    updateLabel();

    try {
        while (!queue_.pending().empty()) {
            const PendingEntry entry = queue_.pending().front();
            handleEntry(entry, base, workDir);
        }
    } catch (const RunCancelled&) {
        if (s_.ftp.connected()) s_.ftp.disconnect();
        running_ = false;
        throw;
    } catch (...) {
        // The connection could not be opened again: close the run cleanly
        // (nothing lost), then let the error reach the error box.
        closeRun(true);
        throw;
    }
    closeRun(false);
}

void UploadRun::handleEntry(const PendingEntry& entry, const std::string& remoteBase,
                            const std::string& workDir) {
    try {
        step_ = RunStep::Prepare;  // naming is part of the preparation
        const int number = drawNameNumber(s_.random);
        running_ = true;
        updateLabel();
        const int row = queue_.table().findById(entry.id);
        if (row >= 0) {
            queue_.table().setCurrent(row);
            sendEntry(entry, row, number, remoteBase, workDir);
        }
        finishEntry(entry);
        breathe();
    } catch (const std::exception& error) {
        recordError(entry, error);
        finishEntry(entry);
        if (!s_.ftp.connected()) ConnectFTP();
    }
}

void UploadRun::sendEntry(const PendingEntry& entry, int row, int number,
                          const std::string& remoteBase, const std::string& workDir) {
    QueueTable& table = queue_.table();
    const std::int32_t gallery = table.row(row).Galeria;
    remotePhoto_.clear();
    remoteThumb_.clear();
    table.setState(row, stTransferring, "");
    breathe();
    const RemoteNames names =
        nameEntry(entry.path, number, gallery, remoteBase, workDir, settings_.Config, sitePaths_,
                  conexao_.PastaMiniaturas);
    remotePhoto_ = names.remotePhotoName;
    remoteThumb_ = names.remoteThumbName;

    const int current = table.findById(entry.id);
    if (!s_.ftp.connected()) {
        if (current >= 0) {
            table.setState(current, stError, kNoConnection);
            tellFinished(entry, stError, kNoConnection);
        }
        return;
    }
    step_ = RunStep::Prepare;
    ResizeImage(s_.images, settings_.ImageLimits, entry.path, names.localPhotoPath, names.localThumbPath);
    step_ = RunStep::PhotoDirectory;
    enterDirectory(names.photoDir);
    step_ = RunStep::SendPhoto;
    putFile(names.localPhotoPath, names.remotePhotoName);
    step_ = RunStep::Register;
    s_.http.getYielding(names.registrationAddress, [this] { whileWaiting(); });
    step_ = RunStep::ThumbDirectory;
    enterDirectory(names.thumbDir);
    step_ = RunStep::SendThumb;
    putFile(names.localThumbPath, names.remoteThumbName);
    const int doneRow = table.findById(entry.id);
    if (doneRow >= 0) table.setState(doneRow, stDone, table.row(doneRow).Msg);
    ++done_;
    tellFinished(entry, stDone, "");
    breathe();
}

void UploadRun::enterDirectory(const std::string& path) {
    try {
        s_.ftp.changeDir(path);
        return;
    } catch (const std::exception&) {
        // Not there yet: make it, then enter it. A connection lost on the way
        // cannot make it either; the row keeps the real cause.
        if (!s_.ftp.connected()) throw;
    }
    s_.ftp.makeDir(path);
    s_.ftp.changeDir(path);
}

void UploadRun::putFile(const std::string& localPath, const std::string& remoteName) {
    currentFileSize_ = fileSizeOrZero(localPath);
    s_.ftp.put(localPath, remoteName);
}

void UploadRun::recordError(const PendingEntry& entry, const std::exception& error) {
    const auto* socketError = dynamic_cast<const SocketError*>(&error);
    QueueTable& table = queue_.table();
    const int row = table.findById(entry.id);
    if (socketError && s_.ftp.connected()) s_.ftp.disconnect();
    if (row < 0) return;
    const std::string msg = (socketError && socketError->code() == SocketError::kHostNotFound)
                                ? std::string(kConnectionError)
                                : SingleLine(failureText(error, step_, settings_.Config.Hostname));
    table.setState(row, stError, msg);
    tellFinished(entry, stError, msg);
    const std::string stored = table.row(row).Msg;
    const int width = s_.view.textWidth(stored) + 8;
    msgWidth_ = static_cast<std::uint16_t>(std::max<int>(msgWidth_, width & 0xFFFF));
    breathe();
}

void UploadRun::tellFinished(const PendingEntry& entry, std::int16_t state, const std::string& errorText) {
    if (state < 0) ++failed_;
    if (!observer_) return;
    const int row = queue_.table().findById(entry.id);
    const std::int32_t gallery = row >= 0 ? queue_.table().row(row).Galeria : 0;
    observer_->entryFinished({entry.id, entry.path, gallery, remotePhoto_, remoteThumb_, state, errorText});
}

void UploadRun::finishEntry(const PendingEntry& entry) {
    // Files added after a clear during the run can outnumber FTotal.
    s_.view.setProgressPosition(std::max(0, total_ - pendingCount()) * 100);
    // A queue cleared meanwhile no longer holds this entry at its front.
    queue_.popFrontIf(entry.id);
}

void UploadRun::closeRun(bool keepUnreached) {
    if (s_.ftp.connected()) s_.ftp.disconnect();
    std::unordered_set<std::int32_t> unreached;
    if (keepUnreached) {
        for (const auto& e : queue_.pending()) unreached.insert(e.id);
    }
    queue_.pending().clear();
    s_.view.setProgressPosition(total_ * 100);
    QueueTable& table = queue_.table();
    table.setBusy(true);
    try {
        for (int i = 0; i < table.rowCount(); ++i) {
            const QueueRow& r = table.row(i);
            const std::int16_t estado = r.Estado.value_or(0);
            if (estado < 0 || (estado == stWaiting && unreached.count(r.Id)))
                queue_.pending().push_back({r.Arquivo, r.Id});
        }
    } catch (...) {
    }
    running_ = false;
    table.setBusy(false);
    table.refresh();
    s_.view.setStateColumnWidth(std::max<int>(msgWidth_, settings_.ImageLimits.MinMsgWidth));
    s_.view.hideProgress();
    if (observer_) observer_->runEnded(done_, failed_);
}

}  // namespace pelicarta
