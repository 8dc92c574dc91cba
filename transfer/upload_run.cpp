#include "transfer/upload_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "text/text_rules.h"
#include "transfer/ftp_options.h"
#include "transfer/image/prep_limits.h"
#include "transfer/naming/remote_naming.h"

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

void UploadRun::transferCommand() {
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
        if (!cancelRequested_)
            showApplicationError(s_.ui, failureText(e, step_, settings_.Config.Hostname));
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
    // A worker that has finished gets its next photo while the network waits.
    s_.preparer.progress();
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
        if (conexao_.Simultaneos > 1 && ftpFactory_) {
            try {
                runSessions(base, workDir);
            } catch (const RunEnds& ends) {
                std::rethrow_exception(ends.error);
            }
        }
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
        recordError(entry, error, s_.ftp);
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
    const RemoteNames names = nameEntry(entry.path, number, gallery, remoteBase, workDir,
                                        settings_.Config, sitePaths_, conexao_.PastaMiniaturas);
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
    prepare(entry, names, [this] { breathe(); });
    step_ = RunStep::PhotoDirectory;
    enterDirectory(names.photoDir, s_.ftp);
    step_ = RunStep::SendPhoto;
    putFile(names.localPhotoPath, names.remotePhotoName);
    step_ = RunStep::ThumbDirectory;
    enterDirectory(names.thumbDir, s_.ftp);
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
    if (pictures_) pictures_->withdraw(id);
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
    const auto gone = [&](std::int32_t id) {
        return !pending.count(id) || queue_.table().findById(id) < 0;
    };
    std::vector<std::int32_t> stale;
    for (const auto& [id, ahead] : ahead_)
        if (gone(id)) stale.push_back(id);
    for (std::int32_t id : stale) discardAhead(id);
    // Published pictures of entries sent, failed or removed since.
    if (pictures_)
        for (std::int32_t id : pictures_->ids())
            if (gone(id)) pictures_->withdraw(id);
}

void UploadRun::prepareAhead() {
    discardStaleAhead();
    std::size_t n = 0;
    for (const auto& e : queue_.pending()) {
        if (n++ >= preparedAhead_) break;
        if (ahead_.count(e.id) || queue_.table().findById(e.id) < 0) continue;
        submitAhead(e);
    }
}

std::map<std::int32_t, UploadRun::Ahead>::iterator UploadRun::submitAhead(const PendingEntry& entry) {
    const std::string stem = runFolder_ + "preparo-" + std::to_string(entry.id);
    PrepJob job{entry.path, stem + "-foto", stem + "-miniatura", prepLimits(settings_.ImageLimits)};
    const auto ticket = s_.preparer.submit(job);
    if (pictures_) pictures_->preparing(entry.id, entry.path);
    return ahead_.emplace(entry.id, Ahead{ticket, std::move(job)}).first;
}

void UploadRun::prepare(const PendingEntry& entry, const RemoteNames& names,
                        const std::function<void()>& whileWaiting) {
    // Only what this preparation writes may be sent under these names.
    removeLocalFiles(names);
    auto it = ahead_.find(entry.id);
    // Made from another file or under limits changed since: made again.
    if (it != ahead_.end() &&
        (it->second.job.source != entry.path ||
         !sameLimits(imageLimits(it->second.job.limits), settings_.ImageLimits))) {
        discardAhead(entry.id);
        it = ahead_.end();
    }
    if (it == ahead_.end()) it = submitAhead(entry);
    const Ahead ahead = it->second;
    PrepResult result;
    try {
        // The window keeps answering while the photo is prepared.
        result = s_.preparer.wait(ahead.ticket, whileWaiting);
    } catch (...) {
        discardAhead(entry.id);
        throw;
    }
    ahead_.erase(entry.id);
    if (result.error) {
        if (pictures_) pictures_->withdraw(entry.id);
        removeFile(ahead.job.photoTarget);
        removeFile(ahead.job.thumbTarget);
        if (result.preparerUnavailable) throw PreparerUnavailable(*result.error);
        throw Error(*result.error);
    }
    // The names of the entry's turn; nothing written (a source that is no
    // photo) stays nothing, and the store of the missing file fails.
    std::error_code photoMoved;
    std::error_code thumbMoved;
    std::filesystem::rename(ahead.job.photoTarget, names.localPhotoPath, photoMoved);
    std::filesystem::rename(ahead.job.thumbTarget, names.localThumbPath, thumbMoved);
    if (!pictures_) return;
    if (!photoMoved && !thumbMoved)
        pictures_->publish(entry.id, {entry.path, names.localPhotoPath, names.localThumbPath});
    else
        pictures_->withdraw(entry.id);
}

void UploadRun::removeLocalFiles(const RemoteNames& names) {
    std::error_code ec;
    std::filesystem::remove(names.localPhotoPath, ec);
    std::filesystem::remove(names.localThumbPath, ec);
}

void UploadRun::enterDirectory(const std::string& path, FtpClient& ftp, bool othersMayMakeIt) {
    // A connection found lost before any step of an entry ends the entry as
    // one found lost at its start does: kNoConnection on its row, then a new
    // connection for the next entries (handleEntry).
    if (!ftp.connected()) throw ConnectionLost();
    try {
        ftp.changeDir(path);
        return;
    } catch (const std::exception&) {
        // Not there yet: make it, then enter it. A connection lost on the way
        // cannot make it either; the row keeps the real cause.
        if (!ftp.connected()) throw;
    }
    try {
        ftp.makeDir(path);
    } catch (const std::exception&) {
        // Another session may have made it between our CWD and MKD: entering
        // it now tells; otherwise the refusal of MKD is the cause.
        if (!othersMayMakeIt || !ftp.connected()) throw;
        try {
            ftp.changeDir(path);
            return;
        } catch (const std::exception&) {
        }
        throw;
    }
    ftp.changeDir(path);
}

void UploadRun::putFile(const std::string& localPath, const std::string& remoteName) {
    currentFileSize_ = fileSizeOrZero(localPath);
    s_.ftp.put(localPath, remoteName);
}

void UploadRun::recordError(const PendingEntry& entry, const std::exception& error,
                            FtpClient& ftp) {
    const auto* socketError = dynamic_cast<const SocketError*>(&error);
    QueueTable& table = queue_.table();
    const int row = table.findById(entry.id);
    if (socketError && ftp.connected()) ftp.disconnect();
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

void UploadRun::tellFinished(const PendingEntry& entry, std::int16_t state,
                             const std::string& errorText) {
    if (state < 0) ++failed_;
    if (!observer_) return;
    const int row = queue_.table().findById(entry.id);
    const std::int32_t gallery = row >= 0 ? queue_.table().row(row).Galeria : 0;
    observer_->entryFinished(
        {entry.id, entry.path, gallery, remotePhoto_, remoteThumb_, state, errorText});
}

void UploadRun::finishEntry(const PendingEntry& entry) {
    // Files added after a clear during the run can outnumber FTotal.
    s_.view.setProgressPosition(std::max(0, total_ - pendingCount()) * 100);
    // A queue cleared meanwhile no longer holds this entry at its front.
    queue_.popFrontIf(entry.id);
}

void UploadRun::dropRunFolder() {
    if (pictures_) pictures_->clear();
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

// ---- Several sessions at once -------------------------------------------

namespace {

// A server's refusal of one more login because of its limit of connections
// (421 at the greeting, or 530 naming a limit), as told from a wrong password.
bool refusedForLimit(const std::exception& error) {
    const auto* reply = dynamic_cast<const FtpReplyError*>(&error);
    if (!reply) return false;
    if (reply->code() == 421) return true;
    if (reply->code() != 530) return false;
    std::string text = reply->what();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word :
         {"too many", "limit", "maximum", "max ", "simultaneous", "already logged"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

std::uint8_t UploadRun::percentOf(std::int32_t id) const {
    if (sessions_.empty()) return percent_;
    const auto it = percentById_.find(id);
    return it == percentById_.end() ? 0 : it->second;
}

void UploadRun::runSessions(const std::string& remoteBase, const std::string& workDir) {
    sessionBase_ = remoteBase;
    sessionWorkDir_ = workDir;
    noticeGiven_ = false;
    noticeDue_ = 0;
    percentById_.clear();
    const int count =
        std::clamp<std::int32_t>(conexao_.Simultaneos, kMinSimultaneos, kMaxSimultaneos);
    preparedAhead_ = 4 + static_cast<std::size_t>(count - 1);
    struct Restore {
        UploadRun& run;
        ~Restore() {
            for (auto& s : run.sessions_) {
                if (!s->owned) continue;
                try {
                    if (s->owned->connected()) s->owned->disconnect();
                } catch (...) {
                }
            }
            run.sessions_.clear();
            run.preparedAhead_ = 4;
            run.s_.ftp.setWorkHandler([&run = run](std::int64_t n) { run.idFTPWork(n); });
            run.s_.ftp.setWaitHandler([&run = run] { run.whileWaiting(); });
        }
    } restore{*this};
    for (int i = 0; i < count; ++i) {
        auto session = std::make_unique<Session>();
        if (i == 0) {
            session->ftp = &s_.ftp;
            session->phase = Session::Phase::Idle;  // connected by the run's setup
        } else {
            session->owned = ftpFactory_();
            session->ftp = session->owned.get();
            session->ftp->configure(ftpSettingsFor(conexao_));
        }
        Session* raw = session.get();
        session->ftp->setWaitHandler([this] { sessionWait(); });
        session->ftp->setWorkHandler([this, raw](std::int64_t n) { sessionWork(*raw, n); });
        session->fiber = std::make_unique<Fiber>([this, raw] { sessionBody(*raw); });
        sessions_.push_back(std::move(session));
    }
    stopping_ = false;
    sessionFailure_ = nullptr;
    // Turns, until every session's body has ended. After a failure or a
    // cancel every session still in a step is unwound at its next turn.
    for (;;) {
        bool alive = false;
        for (auto& s : sessions_) {
            if (s->fiber->finished()) continue;
            alive = true;
            s->fiber->resume();
            if (sessionFailure_) stopping_ = true;
        }
        giveNotice();
        if (!alive) break;
    }
    if (sessionFailure_) std::rethrow_exception(sessionFailure_);
}

void UploadRun::sessionBody(Session& s) {
    try {
        for (;;) {
            if (stopping_) return;
            if (canStep(s)) {
                stepSession(s);
                continue;
            }
            if (quiescent()) return;
            Fiber::current()->yield();
        }
    } catch (const SessionStopped&) {
    } catch (...) {
        // RunCancelled or RunEnds: the run's loop stops the others.
        if (!sessionFailure_) sessionFailure_ = std::current_exception();
    }
}

// Nothing under way and nothing any session could start: the run is over.
bool UploadRun::quiescent() const {
    for (const auto& s : sessions_)
        if (s->busy || canStep(*s)) return false;
    return true;
}

void UploadRun::yieldSession() {
    Fiber* fiber = Fiber::current();
    if (!fiber) return;
    fiber->yield();
    if (stopping_) throw SessionStopped{};
}

void UploadRun::sessionWait() {
    whileWaiting();
    yieldSession();
}

const PendingEntry* UploadRun::nextFreeEntry() const {
    for (const PendingEntry& e : queue_.pending()) {
        bool taken = false;
        for (const auto& s : sessions_) {
            const auto phase = s->phase;
            if (phase != Session::Phase::Unconnected && phase != Session::Phase::Idle &&
                phase != Session::Phase::Retired && s->entry.id == e.id)
                taken = true;
        }
        if (!taken) return &e;
    }
    return nullptr;
}

bool UploadRun::canStep(const Session& s) const {
    switch (s.phase) {
    case Session::Phase::Retired:
        return false;
    case Session::Phase::Unconnected:
    case Session::Phase::Idle:
        return nextFreeEntry() != nullptr;
    default:
        return true;
    }
}

void UploadRun::stepSession(Session& s) {
    s.busy = true;
    struct Free {
        Session& s;
        ~Free() { s.busy = false; }
    } free{s};
    switch (s.phase) {
    case Session::Phase::Unconnected:
        connectSession(s);
        return;
    case Session::Phase::Idle:
        startSessionEntry(s);
        return;
    default:
        break;
    }
    const PendingEntry entry = s.entry;
    try {
        advanceSession(s);
    } catch (const std::exception& error) {
        sessionEntryFailed(s, entry, error);
    }
}

bool UploadRun::othersLeft(const Session& s) const {
    for (const auto& other : sessions_)
        if (other.get() != &s && other->phase != Session::Phase::Retired) return true;
    return false;
}

void UploadRun::retireSession(Session& s, const std::exception& error) {
    s.phase = Session::Phase::Retired;
    try {
        if (s.ftp->connected()) s.ftp->disconnect();
    } catch (...) {
    }
    // At its limit the server would refuse the sessions not logged in yet
    // as well: the run goes on with those it has.
    if (refusedForLimit(error)) {
        for (auto& other : sessions_)
            if (other->phase == Session::Phase::Unconnected && !other->busy)
                other->phase = Session::Phase::Retired;
    }
    if (!noticeGiven_ && !noticeDue_) noticeDue_ = refusedForLimit(error) ? 1 : 2;
}

// Said once no session's login is under way any more (each runs in its own
// fiber and may end a turn later), so that the number is the sessions the run
// goes on with.
void UploadRun::giveNotice() {
    if (!noticeDue_ || noticeGiven_) return;
    for (const auto& other : sessions_)
        if (other->phase == Session::Phase::Unconnected && other->busy) return;
    const bool limit = noticeDue_ == 1;
    noticeDue_ = 0;
    noticeGiven_ = true;
    if (!observer_) return;
    int left = 0;
    for (const auto& other : sessions_)
        if (other->phase != Session::Phase::Retired) ++left;
    const std::string sessions = left == 1 ? "1 conex\xE3o"
                                           : std::to_string(left) + " conex\xF5"
                                                                    "es simult\xE2neas";
    observer_->runNotice(limit ? "O servidor n\xE3o aceita mais conex\xF5"
                                 "es; o envio continua com " +
                                     sessions + "."
                               : "Uma conex\xE3o a mais n\xE3o p\xF4"
                                 "de ser aberta; o envio continua com " +
                                     sessions + ".");
}

void UploadRun::connectSession(Session& s) {
    const TConfig& config = settings_.Config;
    s.step = RunStep::Connect;
    try {
        s.ftp->connect(config.Hostname, config.Username, config.Password);
        s.phase = Session::Phase::Idle;
    } catch (const std::exception& error) {
        if (othersLeft(s)) {
            retireSession(s, error);
            return;
        }
        s_.clock.sleepMs(1000);
        throw RunEnds{std::current_exception()};
    }
}

// The others go on; the run ends as with one session only when no session
// is left.
void UploadRun::reconnectSession(Session& s) {
    s.phase = Session::Phase::Unconnected;
    step_ = RunStep::Connect;
    connectSession(s);
}

void UploadRun::startSessionEntry(Session& s) {
    QueueTable& table = queue_.table();
    for (;;) {
        const PendingEntry* next = nextFreeEntry();
        if (!next) return;
        const PendingEntry entry = *next;
        s.names = RemoteNames{};
        try {
            prepareAhead();
            s.step = RunStep::Prepare;
            const int number = drawNameNumber(s_.random);
            running_ = true;
            updateLabel();
            const int row = table.findById(entry.id);
            if (row < 0) {
                // Dropped without a message, as with one session.
                endSessionEntry(s, entry);
                breathe();
                continue;
            }
            table.setCurrent(row);
            s.entry = entry;
            s.phase = Session::Phase::Prepare;  // taken: no other session sends it
            const std::int32_t gallery = table.row(row).Galeria;
            table.setState(row, stTransferring, "");
            percentById_[entry.id] = 0;
            breathe();
            s.names = nameEntry(entry.path, number, gallery, sessionBase_, sessionWorkDir_,
                                settings_.Config, sitePaths_, conexao_.PastaMiniaturas);
            if (!s.ftp->connected()) {
                discardAhead(entry.id);
                throw ConnectionLost();
            }
            advanceSession(s);  // the preparation
        } catch (const std::exception& error) {
            sessionEntryFailed(s, entry, error);
        }
        return;
    }
}

void UploadRun::putSessionFile(Session& s, const std::string& localPath,
                               const std::string& remoteName) {
    s.fileSize = fileSizeOrZero(localPath);
    s.ftp->put(localPath, remoteName);
}

void UploadRun::advanceSession(Session& s) {
    using P = Session::Phase;
    switch (s.phase) {
    case P::Prepare:
        s.step = RunStep::Prepare;
        prepare(s.entry, s.names, [this] {
            breathe();
            yieldSession();
        });
        s.phase = P::PhotoDir;
        return;
    case P::PhotoDir:
        s.step = RunStep::PhotoDirectory;
        enterDirectory(s.names.photoDir, *s.ftp, true);
        s.phase = P::PhotoPut;
        return;
    case P::PhotoPut:
        s.step = RunStep::SendPhoto;
        putSessionFile(s, s.names.localPhotoPath, s.names.remotePhotoName);
        s.phase = P::ThumbDir;
        return;
    case P::ThumbDir:
        s.step = RunStep::ThumbDirectory;
        enterDirectory(s.names.thumbDir, *s.ftp, true);
        s.phase = P::ThumbPut;
        return;
    case P::ThumbPut:
        s.step = RunStep::SendThumb;
        putSessionFile(s, s.names.localThumbPath, s.names.remoteThumbName);
        s.phase = P::Register;
        return;
    case P::Register: {
        s.step = RunStep::Register;
        s_.http.getYielding(s.names.registrationAddress, [this] { sessionWait(); });
        sessionEntryDone(s);
        return;
    }
    default:
        return;
    }
}

void UploadRun::sessionEntryDone(Session& s) {
    const PendingEntry entry = s.entry;
    QueueTable& table = queue_.table();
    const int doneRow = table.findById(entry.id);
    if (doneRow >= 0) table.setState(doneRow, stDone, table.row(doneRow).Msg);
    ++done_;
    remotePhoto_ = s.names.remotePhotoName;
    remoteThumb_ = s.names.remoteThumbName;
    tellFinished(entry, stDone, "");
    s.phase = Session::Phase::Idle;
    endSessionEntry(s, entry);
    // The label counts the finished photos: the next one's number while an
    // entry is still to be sent or under way in another session, the photos
    // sent once none is.
    s_.view.setProgressLabel(std::to_string(queue_.pending().empty() ? done_ : done_ + 1) + "/" +
                             std::to_string(total_));
    breathe();
}

void UploadRun::sessionEntryFailed(Session& s, const PendingEntry& entry,
                                   const std::exception& error) {
    step_ = s.step;
    remotePhoto_ = s.names.remotePhotoName;
    remoteThumb_ = s.names.remoteThumbName;
    s.phase = Session::Phase::Idle;
    recordError(entry, error, *s.ftp);
    endSessionEntry(s, entry);
    if (!s.ftp->connected()) reconnectSession(s);
}

void UploadRun::endSessionEntry(Session& s, const PendingEntry& entry) {
    removeLocalFiles(s.names);
    percentById_.erase(entry.id);
    s.entry = PendingEntry{};
    // Counted while the entry is still in the list, as with one session.
    s_.view.setProgressPosition(std::max(0, total_ - pendingCount()) * 100);
    auto& pending = queue_.pending();
    const auto it = std::find_if(pending.begin(), pending.end(),
                                 [&](const PendingEntry& e) { return e.id == entry.id; });
    if (it != pending.end()) pending.erase(it);
}

void UploadRun::sessionWork(Session& s, std::int64_t count) {
    const std::int64_t value = s.fileSize > 0 ? count * 100 / s.fileSize : 100;
    percent_ = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 100));
    percentById_[s.entry.id] = percent_;
    s_.view.percentChanged();
    breathe();
}

}  // namespace pelicarta
