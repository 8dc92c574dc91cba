#include "transfer/upload_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "text/text_rules.h"
#include "transfer/ftp_options.h"
#include "transfer/remote_naming.h"

namespace pelicarta {

namespace {

const char* const kNoConnection = "Sem conex\xE3o.";
const char* const kConnectionError = "Erro na conex\xE3o.";

// The connection was found lost before a step of an entry: the row says
// kNoConnection as it stands, whatever step the entry had reached.
class ConnectionLost : public Error {
public:
    ConnectionLost() : Error(kNoConnection) {}
};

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
    s_.preparer.progress();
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
    // The connection options hold for the whole run: a change saved during
    // it applies from the next one.
    conexao_ = settings_.Conexao;
    s_.ftp.configure(ftpSettingsFor(conexao_));
    ConnectFTP();
    const std::string base = remoteBase(settings_.Config.BasePath);
    std::string workDir;
    try {
        workDir = makeRunFolder(s_.paths);
    } catch (...) {
        if (s_.ftp.connected()) s_.ftp.disconnect();
        throw;
    }
    runFolder_ = workDir;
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
        dropRunFolder();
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
        prepareAhead();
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

    if (!s_.ftp.connected()) {
        discardAhead(entry.id);
        throw ConnectionLost();
    }
    struct DeleteWhenDone {
        const RemoteNames& names;
        ~DeleteWhenDone() { removeLocalFiles(names); }
    } deleteWhenDone{names};
    step_ = RunStep::Prepare;
    prepare(entry, names);
    step_ = RunStep::PhotoDirectory;
    enterDirectory(names.photoDir);
    step_ = RunStep::SendPhoto;
    putFile(names.localPhotoPath, names.remotePhotoName);
    step_ = RunStep::ThumbDirectory;
    enterDirectory(names.thumbDir);
    step_ = RunStep::SendThumb;
    putFile(names.localThumbPath, names.remoteThumbName);
    // Registered only once both files are stored, so that the site never
    // lists a photo without its thumbnail.
    step_ = RunStep::Register;
    s_.http.getYielding(names.registrationAddress, [this] { whileWaiting(); });
    const int doneRow = table.findById(entry.id);
    if (doneRow >= 0) table.setState(doneRow, stDone, table.row(doneRow).Msg);
    ++done_;
    tellFinished(entry, stDone, "");
    breathe();
}

namespace {

constexpr std::size_t kPreparedAhead = 4;

bool sameLimits(const TImageLimits& a, const TImageLimits& b) {
    return a.MaxImagem == b.MaxImagem && a.MaxImagemH == b.MaxImagemH && a.MaxThumb == b.MaxThumb &&
           a.MaxThumbH == b.MaxThumbH;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

void UploadRun::discardAhead(std::int32_t id) {
    const auto it = ahead_.find(id);
    if (it == ahead_.end()) return;
    s_.preparer.discard(it->second.ticket);
    removeFile(it->second.job.photoTarget);
    removeFile(it->second.job.thumbTarget);
    ahead_.erase(it);
}

void UploadRun::discardStaleAhead() {
    std::unordered_set<std::int32_t> pending;
    for (const auto& e : queue_.pending()) pending.insert(e.id);
    std::vector<std::int32_t> stale;
    for (const auto& [id, ahead] : ahead_)
        if (!pending.count(id) || queue_.table().findById(id) < 0) stale.push_back(id);
    for (std::int32_t id : stale) discardAhead(id);
}

void UploadRun::prepareAhead() {
    discardStaleAhead();
    std::size_t n = 0;
    for (const auto& e : queue_.pending()) {
        if (n++ >= kPreparedAhead) break;
        if (ahead_.count(e.id) || queue_.table().findById(e.id) < 0) continue;
        const std::string stem = runFolder_ + "preparo-" + std::to_string(e.id);
        PrepJob job{e.path, stem + "-foto", stem + "-miniatura", settings_.ImageLimits};
        const auto ticket = s_.preparer.submit(job);
        ahead_.emplace(e.id, Ahead{ticket, std::move(job)});
    }
}

void UploadRun::prepare(const PendingEntry& entry, const RemoteNames& names) {
    // Only what this preparation writes may be sent under these names.
    removeLocalFiles(names);
    auto it = ahead_.find(entry.id);
    // Made from another file or under limits changed since: made again.
    if (it != ahead_.end() && (it->second.job.source != entry.path ||
                               !sameLimits(it->second.job.limits, settings_.ImageLimits))) {
        discardAhead(entry.id);
        it = ahead_.end();
    }
    if (it == ahead_.end()) {
        const std::string stem = runFolder_ + "preparo-" + std::to_string(entry.id);
        PrepJob job{entry.path, stem + "-foto", stem + "-miniatura", settings_.ImageLimits};
        const auto ticket = s_.preparer.submit(job);
        it = ahead_.emplace(entry.id, Ahead{ticket, std::move(job)}).first;
    }
    const Ahead ahead = it->second;
    PrepResult result;
    try {
        // The window keeps answering while the photo is prepared.
        result = s_.preparer.wait(ahead.ticket, [this] { breathe(); });
    } catch (...) {
        discardAhead(entry.id);
        throw;
    }
    ahead_.erase(entry.id);
    if (result.error) {
        removeFile(ahead.job.photoTarget);
        removeFile(ahead.job.thumbTarget);
        if (result.preparerUnavailable) throw PreparerUnavailable(*result.error);
        throw Error(*result.error);
    }
    // The names of the entry's turn; nothing written (a source that is no
    // photo) stays nothing, and the store of the missing file fails.
    std::error_code ec;
    std::filesystem::rename(ahead.job.photoTarget, names.localPhotoPath, ec);
    std::filesystem::rename(ahead.job.thumbTarget, names.localThumbPath, ec);
}

void UploadRun::removeLocalFiles(const RemoteNames& names) {
    std::error_code ec;
    std::filesystem::remove(names.localPhotoPath, ec);
    std::filesystem::remove(names.localThumbPath, ec);
}

void UploadRun::enterDirectory(const std::string& path) {
    // A connection found lost before any step of an entry ends the entry as
    // one found lost at its start does: kNoConnection on its row, then a new
    // connection for the next entries (handleEntry).
    if (!s_.ftp.connected()) throw ConnectionLost();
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
    std::string msg;
    if (socketError && socketError->code() == SocketError::kHostNotFound)
        msg = kConnectionError;
    else if (dynamic_cast<const ConnectionLost*>(&error))
        msg = kNoConnection;
    else
        msg = SingleLine(failureText(error, step_, settings_.Config.Hostname));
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

void UploadRun::dropRunFolder() {
    for (const auto& [id, ahead] : ahead_) s_.preparer.discard(ahead.ticket);
    ahead_.clear();
    removeRunFolder(runFolder_);
    runFolder_.clear();
}

void UploadRun::closeRun(bool keepUnreached) {
    if (s_.ftp.connected()) s_.ftp.disconnect();
    dropRunFolder();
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
