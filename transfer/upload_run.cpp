#include "transfer/upload_run.h"

#include <algorithm>
#include <filesystem>

#include "platform/ftp/ftp_certificate_check.h"
#include "text/text_rules.h"
#include "transfer/ftp_options.h"
#include "transfer/naming/remote_naming.h"

namespace pelicarta {

namespace {

const char* const kNoConnection = "Sem conex\xE3o.";
const char* const kConnectionError = "Erro na conex\xE3o.";
// How often a session held by an open modal box looks again.
constexpr int kHoldLookMs = 25;
// The pause after a failed connection, before the run ends with its error.
constexpr int kConnectPauseMs = 1000;

std::int64_t fileSizeOrZero(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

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

UploadRun::UploadRun(RunServices services, Settings& settings, const TSitePaths& sitePaths,
                     PhotoQueue& queue)
    : s_(std::move(services)),
      settings_(settings),
      sitePaths_(sitePaths),
      queue_(queue),
      prepAhead_(s_.preparer, [this](std::int32_t id) {
          if (Session* s = sessionPreparing(id)) schedule(*s, &UploadRun::prepareEntry);
      }) {}

UploadRun::~UploadRun() {
    *alive_ = false;
    if (inProgress_) {
        cancelled_ = true;
        for (auto& s : sessions_) halt(*s);
    }
    s_.loop.stopTimer(pauseTimer_);
    sessions_.clear();
    retired_.clear();
    prepAhead_.clear();
    if (!runFolder_.empty()) removeRunFolder(runFolder_);
}

template <typename Event>
void UploadRun::publish(Event event) {
    // A copy: a subscriber may subscribe another.
    const std::vector<RunObserver*> observers = observers_;
    for (RunObserver* o : observers) event(*o);
}

// ---- Start, end, cancel ----------------------------------------------------

void UploadRun::transferCommand() {
    if (inProgress_) return;
    if (!confirm(s_.ui, "Iniciar o envio dos arquivos?", "Envio de arquivos")) return;
    TransferFiles();
}

bool UploadRun::TransferFiles() {
    if (inProgress_) return false;
    // Options the program cannot honour end the command before anything.
    FtpSettings ftpSettings;
    try {
        ftpSettings = ftpSettingsFor(settings_.Conexao);
    } catch (const std::exception& e) {
        showApplicationError(s_.ui, e.what());
        return false;
    }
    inProgress_ = true;
    cancelled_ = false;
    closing_ = false;
    closeError_ = nullptr;
    setUp_ = false;
    noticeGiven_ = false;
    noticeDue_ = 0;
    percentById_.clear();
    ++generation_;
    publish([](RunObserver& o) { o.runConfirmed(); });
    // The connection options hold for the whole run: a change saved during
    // it applies from the next one.
    conexao_ = settings_.Conexao;
    const int count =
        std::clamp<std::int32_t>(conexao_.Simultaneos, kMinSimultaneos, kMaxSimultaneos);
    preparedAhead_ = 4 + static_cast<std::size_t>(count - 1);
    auto first = std::make_unique<Session>();
    first->link = s_.newLink();
    ftpSettings_ = ftpSettings;
    first->link->configure(ftpSettings);
    first->phase = Phase::Connecting;
    sessions_.push_back(std::move(first));
    schedule(*sessions_.front(), &UploadRun::connectSession);
    return true;
}

void UploadRun::requestCancel() {
    if (!inProgress_) return;
    cancelled_ = true;
    running_ = false;
    if (setUp_) {
        RunCancellation cancellation{done_, failed_, {}, {}};
        for (const PendingEntry& e : queue_.pending()) {
            if (queue_.table().findById(e.id) < 0) continue;
            if (entryTaken(e.id))
                cancellation.interrupted.push_back(e.path);
            else
                cancellation.notTried.push_back(e.path);
        }
        publish([&cancellation](RunObserver& o) { o.runCancelled(cancellation); });
    }
    returned(nullptr, RunStep::Connect);
}

void UploadRun::dropSessions() {
    s_.loop.stopTimer(pauseTimer_);
    pauseTimer_ = 0;
    // The links go at a later turn (this may run inside one of their calls),
    // or with the run at the latest.
    std::vector<std::unique_ptr<Session>>& gone = retired_;
    const std::size_t first = gone.size();
    for (auto& s : sessions_) gone.push_back(std::move(s));
    sessions_.clear();
    for (std::size_t i = first; i < gone.size(); ++i) {
        Session& s = *gone[i];
        if (cancelled_) {
            halt(s);
            continue;
        }
        if (s.request) s_.http.cancel(s.request);
        s.request = 0;
        if (s.link && s.link->connected() && !s.link->busy())
            s.link->disconnect([](const FtpLink::Outcome&) {});
    }
    s_.loop.post([this, alive = alive_] {
        if (*alive) retired_.clear();
    });
}

// Nothing more of the session goes out: its request and its operation end now.
void UploadRun::halt(Session& s) {
    if (s.request) s_.http.cancel(s.request);
    s.request = 0;
    if (s.link) s.link->abort();
}

void UploadRun::returned(std::exception_ptr error, RunStep step) {
    ++generation_;
    dropSessions();
    prepAhead_.clear();
    if (!runFolder_.empty()) removeRunFolder(runFolder_);
    runFolder_.clear();
    percentById_.clear();
    inProgress_ = false;
    publish([](RunObserver& o) { o.runReturned(); });
    if (error && !cancelled_) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            showApplicationError(s_.ui, failureText(e, step, settings_.Config.Hostname));
        }
    }
}

// The connection could not be opened again and no other session is left:
// after the pause, the run closes without its re-queue of unreached entries
// (nothing lost) and the error goes to the error box.
void UploadRun::endRun(std::exception_ptr error, RunStep step) {
    closing_ = true;
    const auto generation = generation_;
    pauseTimer_ = s_.loop.startTimer(kConnectPauseMs, [this, error, step, generation] {
        pauseTimer_ = 0;
        if (generation != generation_) return;
        if (!setUp_) return returned(error, step);
        closeError_ = error;
        closeStep_ = step;
        closeRun(true);
    });
}

// The closing steps: the connections are closed first, then the rows in
// error are queued again and the progress display goes.
void UploadRun::closeRun(bool keepUnreached) {
    closing_ = true;
    auto left = std::make_shared<int>(1);
    const auto generation = generation_;
    const auto closed = [this, left, generation, keepUnreached] {
        if (--*left > 0 || generation != generation_) return;
        finishClose(keepUnreached);
    };
    for (auto& s : sessions_) {
        if (!s->link || !s->link->connected() || s->link->busy()) continue;
        ++*left;
        s->link->disconnect([closed](const FtpLink::Outcome&) { closed(); });
    }
    closed();
}

void UploadRun::finishClose(bool keepUnreached) {
    prepAhead_.clear();
    std::vector<std::int32_t> unreached;
    if (keepUnreached)
        for (const auto& e : queue_.pending()) unreached.push_back(e.id);
    queue_.pending().clear();
    s_.view.setProgressPosition(total_ * 100);
    QueueTable& table = queue_.table();
    table.setBusy(true);
    try {
        for (int i = 0; i < table.rowCount(); ++i) {
            const QueueRow& r = table.row(i);
            const std::int16_t estado = r.Estado.value_or(0);
            const bool unreachedRow =
                estado == stWaiting &&
                std::find(unreached.begin(), unreached.end(), r.Id) != unreached.end();
            if (estado < 0 || unreachedRow) queue_.pending().push_back({r.Arquivo, r.Id});
        }
    } catch (...) {
    }
    running_ = false;
    table.setBusy(false);
    table.refresh();
    s_.view.setStateColumnWidth(std::max<int>(msgWidth_, settings_.ImageLimits.MinMsgWidth));
    s_.view.hideProgress();
    const std::int32_t sent = done_;
    const std::int32_t failed = failed_;
    publish([sent, failed](RunObserver& o) { o.runEnded(sent, failed); });
    returned(closeError_, closeStep_);
}

void UploadRun::maybeClose() {
    if (!inProgress_ || !setUp_ || closing_ || cancelled_) return;
    for (const auto& s : sessions_) {
        if (s->scheduled) return;
        switch (s->phase) {
        case Phase::Idle:
        case Phase::Unconnected:
        case Phase::Retired:
            break;
        default:
            return;
        }
    }
    if (nextFreeEntry()) return;
    closeRun(false);
}

// ---- Scheduling --------------------------------------------------------------

// Every step runs at a turn of the loop of its own, and only while no modal
// box is open: the window answers between any two steps.
void UploadRun::schedule(Session& s, Step step) {
    // A run that has returned, or is closing, takes no more steps (a
    // subscriber may end it from inside a step, the close question say).
    if (!inProgress_ || cancelled_ || closing_) return;
    s.scheduled = true;
    const auto generation = generation_;
    Session* session = &s;
    s_.loop.post([this, alive = alive_, generation, session, step] {
        if (!*alive || generation != generation_) return;
        runStep(*session, step);
    });
}

void UploadRun::runStep(Session& s, Step step) {
    if (s_.ui.modalOpen()) {
        const auto generation = generation_;
        Session* session = &s;
        s_.loop.startTimer(kHoldLookMs, [this, alive = alive_, generation, session, step] {
            if (!*alive || generation != generation_) return;
            runStep(*session, step);
        });
        return;
    }
    s.scheduled = false;
    // The run is closing: nothing more starts.
    if (closing_ || cancelled_) return;
    (this->*step)(s);
    if (inProgress_ && !cancelled_) pump();
}

// Gives every session without work the next free entry (connecting first
// where needed), then closes the run once nothing is left.
void UploadRun::pump() {
    if (!setUp_ || closing_ || cancelled_) return;
    for (auto& s : sessions_) {
        if (s->scheduled) continue;
        if (s->phase == Phase::Idle && nextFreeEntry()) {
            schedule(*s, &UploadRun::takeEntry);
        } else if (s->phase == Phase::Unconnected && nextFreeEntry()) {
            s->phase = Phase::Connecting;
            schedule(*s, &UploadRun::connectSession);
        }
    }
    maybeClose();
}

// ---- Connection ----------------------------------------------------------------

void UploadRun::connectSession(Session& s) {
    const TConfig& config = settings_.Config;
    s.step = RunStep::Connect;
    const auto generation = generation_;
    Session* session = &s;
    s.link->connect(config.Hostname, config.Username, config.Password,
                    [this, generation, session](const FtpLink::Outcome& outcome) {
                        if (generation != generation_) return;
                        Session& s = *session;
                        if (s.link->lastRefusedCertificate())
                            refused_ = s.link->lastRefusedCertificate();
                        if (!outcome.error) {
                            s.phase = Phase::Idle;
                            if (!setUp_) {
                                setUp_ = true;
                                try {
                                    runFolder_ = makeRunFolder(s_.paths);
                                } catch (...) {
                                    setUp_ = false;
                                    returned(std::current_exception(), RunStep::Connect);
                                    return;
                                }
                                remoteBase_ = remoteBase(settings_.Config.BasePath);
                                prepAhead_.begin(runFolder_);
                                done_ = 0;
                                failed_ = 0;
                                msgWidth_ = 0;
                                total_ = pendingCount();
                                const std::int32_t total = total_;
                                publish([total](RunObserver& o) { o.runStarted(total); });
                                s_.view.showProgress(total_ * 100);
                                updateLabel();
                                const int count = std::clamp<std::int32_t>(
                                    conexao_.Simultaneos, kMinSimultaneos, kMaxSimultaneos);
                                for (int i = 1; i < count; ++i) {
                                    auto more = std::make_unique<Session>();
                                    more->number = i;
                                    more->link = s_.newLink();
                                    more->link->configure(ftpSettings_);
                                    sessions_.push_back(std::move(more));
                                }
                            }
                            giveNotice();
                            pump();
                            return;
                        }
                        sessionLost(s, outcome.error);
                    });
}

// A connection (the first, another session's, or a reopening) failed. A
// certificate refused on any session is what an attack looks like: the whole
// run stops with it, as when the first connection shows it.
void UploadRun::sessionLost(Session& s, std::exception_ptr error) {
    bool certificate = false;
    try {
        std::rethrow_exception(error);
    } catch (const FtpCertificateError&) {
        certificate = true;
    } catch (...) {
    }
    if (setUp_ && othersLeft(s) && !certificate) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            retire(s, e);
        }
        giveNotice();
        pump();
        return;
    }
    s.phase = Phase::Retired;
    if (certificate) {
        // Nothing more goes out on any session.
        // Entries cut short wait again for the next run.
        for (auto& other : sessions_) {
            if (other.get() == &s) continue;
            halt(*other);
            if (entryTaken(other->entry.id)) {
                const int row = queue_.table().findById(other->entry.id);
                if (row >= 0) queue_.table().setState(row, stWaiting, "");
                if (other->preparedFilesOwned) removeLocalFiles(other->names);
                other->preparedFilesOwned = false;
                percentById_.erase(other->entry.id);
            }
            other->phase = Phase::Retired;
        }
    }
    endRun(error, RunStep::Connect);
}

bool UploadRun::othersLeft(const Session& s) const {
    for (const auto& other : sessions_)
        if (other.get() != &s && other->phase != Phase::Retired) return true;
    return false;
}

void UploadRun::retire(Session& s, const std::exception& error) {
    s.phase = Phase::Retired;
    if (s.link) s.link->abort();
    // At its limit the server would refuse the sessions not logged in yet
    // as well: the run goes on with those it has.
    if (refusedForLimit(error)) {
        for (auto& other : sessions_)
            if (other->phase == Phase::Unconnected) other->phase = Phase::Retired;
    }
    if (!noticeGiven_ && !noticeDue_) noticeDue_ = refusedForLimit(error) ? 1 : 2;
}

// Said once no session's login is under way any more, so that the number is
// the sessions the run goes on with.
void UploadRun::giveNotice() {
    if (!noticeDue_ || noticeGiven_) return;
    for (const auto& other : sessions_)
        if (other->phase == Phase::Connecting || other->phase == Phase::Reconnecting) return;
    const bool limit = noticeDue_ == 1;
    noticeDue_ = 0;
    noticeGiven_ = true;
    int left = 0;
    for (const auto& other : sessions_)
        if (other->phase != Phase::Retired) ++left;
    const std::string sessions = left == 1 ? "1 conex\xE3o"
                                           : std::to_string(left) + " conex\xF5"
                                                                    "es simult\xE2neas";
    const std::string text = limit ? "O servidor n\xE3o aceita mais conex\xF5"
                                     "es; o envio continua com " +
                                         sessions + "."
                                   : "Uma conex\xE3o a mais n\xE3o p\xF4"
                                     "de ser aberta; o envio continua com " +
                                         sessions + ".";
    publish([&text](RunObserver& o) { o.runNotice(text); });
}

// ---- One entry -----------------------------------------------------------------

bool UploadRun::entryTaken(std::int32_t id) const {
    for (const auto& s : sessions_) {
        switch (s->phase) {
        case Phase::Unconnected:
        case Phase::Connecting:
        case Phase::Idle:
        case Phase::Reconnecting:
        case Phase::Retired:
            break;
        default:
            if (s->entry.id == id) return true;
        }
    }
    return false;
}

const PendingEntry* UploadRun::nextFreeEntry() const {
    for (const PendingEntry& e : queue_.pending())
        if (!entryTaken(e.id)) return &e;
    return nullptr;
}

UploadRun::Session* UploadRun::sessionPreparing(std::int32_t id) {
    for (auto& s : sessions_)
        if (s->phase == Phase::Preparing && s->entry.id == id && !s->scheduled) return s.get();
    return nullptr;
}

std::int32_t UploadRun::pendingCount() const {
    return static_cast<std::int32_t>(queue_.pending().size());
}

void UploadRun::updateLabel() {
    s_.view.setProgressLabel(std::to_string(done_ + 1) + "/" + std::to_string(total_));
}

// The front free entry: its row is marked as being sent. An entry whose row
// is gone is dropped without a message.
void UploadRun::takeEntry(Session& s) {
    const PendingEntry* next = nextFreeEntry();
    if (!next) return;
    const PendingEntry entry = *next;
    QueueTable& table = queue_.table();
    prepAhead_.fill(queue_.pending(), table, preparedAhead_, settings_.ImageLimits);
    s.step = RunStep::Prepare;  // naming is part of the preparation
    s.names = RemoteNames{};
    s.preparedFilesOwned = false;
    const int number = drawNameNumber(s_.random);
    running_ = true;
    updateLabel();
    s.entry = entry;
    const int row = table.findById(entry.id);
    if (row < 0) {
        endEntry(s);
        s.phase = Phase::Idle;
        return;
    }
    table.setCurrent(row);
    s.phase = Phase::Starting;  // taken: no other session sends it
    s.dirTry = DirTry::First;
    table.setState(row, stTransferring, "");
    percentById_[entry.id] = 0;
    s.names = nameEntry(entry.path, number, table.row(row).Galeria, remoteBase_, runFolder_,
                        settings_.Config, sitePaths_, conexao_.PastaMiniaturas);
    const std::int32_t id = entry.id;
    publish([id, &entry](RunObserver& o) { o.entryStarted(id, entry.path); });
    schedule(s, &UploadRun::startEntry);
}

// A connection found lost before the preparation fails the entry with
// kNoConnection, and the next entries get a new one.
void UploadRun::startEntry(Session& s) {
    const auto generation = generation_;
    Session* session = &s;
    s.link->probe([this, generation, session](const FtpLink::Outcome& outcome) {
        if (generation != generation_) return;
        Session& s = *session;
        if (!outcome.connected) {
            prepAhead_.discard(s.entry.id);
            entryFailed(s, std::make_exception_ptr(FtpNotConnected()));
            return;
        }
        s.phase = Phase::Preparing;
        s.step = RunStep::Prepare;
        prepAhead_.claim(s.entry, settings_.ImageLimits);
        prepareEntry(s);
        pump();
    });
}

void UploadRun::prepareEntry(Session& s) {
    if (s.phase != Phase::Preparing) return;
    auto result = prepAhead_.take(s.entry.id);
    // Otherwise the preparer's result brings the session back here.
    if (result) prepared(s, std::move(*result));
}

void UploadRun::removeLocalFiles(const RemoteNames& names) {
    std::error_code ec;
    if (!names.localPhotoPath.empty()) std::filesystem::remove(names.localPhotoPath, ec);
    if (!names.localThumbPath.empty()) std::filesystem::remove(names.localThumbPath, ec);
}

void UploadRun::prepared(Session& s, PrepAhead::Prepared prepared) {
    // Only what this preparation wrote may be sent under these names.
    removeLocalFiles(s.names);
    s.preparedFilesOwned = true;
    if (prepared.result.error) {
        prepAhead_.discard(s.entry.id);
        std::error_code ec;
        std::filesystem::remove(prepared.job.photoTarget, ec);
        std::filesystem::remove(prepared.job.thumbTarget, ec);
        if (prepared.result.preparerUnavailable)
            entryFailed(s, std::make_exception_ptr(PreparerUnavailable(*prepared.result.error)));
        else
            entryFailed(s, std::make_exception_ptr(Error(*prepared.result.error)));
        return;
    }
    // The names of the entry's turn; nothing written (a source that is no
    // photo) stays nothing, and the store of the missing file fails.
    std::error_code photoMoved;
    std::error_code thumbMoved;
    std::filesystem::rename(prepared.job.photoTarget, s.names.localPhotoPath, photoMoved);
    std::filesystem::rename(prepared.job.thumbTarget, s.names.localThumbPath, thumbMoved);
    prepAhead_.moved(s.entry, s.names.localPhotoPath, s.names.localThumbPath,
                     !photoMoved && !thumbMoved);
    s.phase = Phase::PhotoDir;
    s.step = RunStep::PhotoDirectory;
    enterDirectory(s, s.names.photoDir, &UploadRun::putPhoto);
}

void UploadRun::enterDirectory(Session& s, const std::string& path, Step next) {
    // A connection found lost before any step of an entry ends the entry as
    // one found lost at its start does.
    if (!s.link->connected()) {
        entryFailed(s, std::make_exception_ptr(FtpNotConnected()));
        return;
    }
    s.dirTry = DirTry::First;
    s.dirError = nullptr;
    const auto generation = generation_;
    Session* session = &s;
    s.link->changeDir(path, [this, generation, session, path, next](const FtpLink::Outcome& o) {
        if (generation == generation_) dirReply(*session, path, next, o);
    });
}

// CWD; when that fails, MKD and CWD again. Another session may have made the
// folder between our CWD and MKD: then entering it tells, otherwise the
// refusal of MKD is the cause. A connection lost on the way cannot make it
// either; the row keeps the real cause.
void UploadRun::dirReply(Session& s, const std::string& path, Step next,
                         const FtpLink::Outcome& outcome) {
    const auto generation = generation_;
    Session* session = &s;
    const auto again = [this, generation, session, path, next](const FtpLink::Outcome& o) {
        if (generation == generation_) dirReply(*session, path, next, o);
    };
    switch (s.dirTry) {
    case DirTry::First:
        if (!outcome.error) {
            schedule(s, next);
            return;
        }
        if (!outcome.connected) {
            entryFailed(s, outcome.error);
            return;
        }
        s.dirTry = DirTry::Make;
        s.link->makeDir(path, again);
        return;
    case DirTry::Make:
        if (!outcome.error) {
            s.dirTry = DirTry::Again;
            s.link->changeDir(path, again);
            return;
        }
        if (sessions_.size() > 1 && outcome.connected) {
            s.dirTry = DirTry::AfterMakeFailed;
            s.dirError = outcome.error;
            s.link->changeDir(path, again);
            return;
        }
        entryFailed(s, outcome.error);
        return;
    case DirTry::Again:
        if (outcome.error)
            entryFailed(s, outcome.error);
        else
            schedule(s, next);
        return;
    case DirTry::AfterMakeFailed:
        if (outcome.error)
            entryFailed(s, s.dirError);
        else
            schedule(s, next);
        return;
    }
}

void UploadRun::putFile(Session& s, const std::string& localPath, const std::string& remoteName,
                        Step next) {
    s.fileSize = fileSizeOrZero(localPath);
    const auto generation = generation_;
    Session* session = &s;
    s.link->put(
        localPath, remoteName,
        [this, generation, session](std::int64_t count) {
            if (generation == generation_) idFTPWork(*session, count);
        },
        [this, generation, session, next](const FtpLink::Outcome& o) {
            if (generation != generation_) return;
            if (o.error)
                entryFailed(*session, o.error);
            else
                schedule(*session, next);
        });
}

void UploadRun::putPhoto(Session& s) {
    s.phase = Phase::PhotoPut;
    s.step = RunStep::SendPhoto;
    putFile(s, s.names.localPhotoPath, s.names.remotePhotoName, &UploadRun::enterThumbDir);
}

void UploadRun::enterThumbDir(Session& s) {
    s.phase = Phase::ThumbDir;
    s.step = RunStep::ThumbDirectory;
    enterDirectory(s, s.names.thumbDir, &UploadRun::putThumb);
}

void UploadRun::putThumb(Session& s) {
    s.phase = Phase::ThumbPut;
    s.step = RunStep::SendThumb;
    putFile(s, s.names.localThumbPath, s.names.remoteThumbName, &UploadRun::registerPhoto);
}

// Registered only once both files are stored, so that the site never lists
// a photo without its thumbnail.
void UploadRun::registerPhoto(Session& s) {
    s.phase = Phase::Register;
    s.step = RunStep::Register;
    const auto generation = generation_;
    Session* session = &s;
    s.request = s_.http.start(s.names.registrationAddress,
                              [this, generation, session](const HttpOutcome& outcome) {
                                  if (generation != generation_) return;
                                  session->request = 0;
                                  // The site has it: the row says so at
                                  // once, also while a modal box holds the
                                  // next steps.
                                  if (outcome.error) {
                                      entryFailed(*session, outcome.error);
                                  } else {
                                      finishEntry(*session);
                                      pump();
                                  }
                              });
}

void UploadRun::finishEntry(Session& s) {
    QueueTable& table = queue_.table();
    const int row = table.findById(s.entry.id);
    if (row >= 0) table.setState(row, stDone, table.row(row).Msg);
    ++done_;
    tellFinished(s, stDone, "");
    endEntry(s);
    s.phase = Phase::Idle;
    // With several sessions the label counts the finished photos: the next
    // one's number while an entry is still to be sent or under way in
    // another session, the photos sent once none is.
    if (sessions_.size() > 1)
        s_.view.setProgressLabel(std::to_string(queue_.pending().empty() ? done_ : done_ + 1) +
                                 "/" + std::to_string(total_));
}

void UploadRun::idFTPWork(Session& s, std::int64_t count) {
    // The state text shows a true percentage of the file being sent.
    const std::int64_t value = s.fileSize > 0 ? count * 100 / s.fileSize : 100;
    percent_ = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 100));
    percentById_[s.entry.id] = percent_;
    s_.view.percentChanged();
}

std::uint8_t UploadRun::percentOf(std::int32_t id) const {
    const auto it = percentById_.find(id);
    return it == percentById_.end() ? 0 : it->second;
}

// ---- An entry's failure and end ------------------------------------------------

void UploadRun::entryFailed(Session& s, std::exception_ptr error) {
    bool socketFailure = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        socketFailure = dynamic_cast<const SocketError*>(&e) != nullptr;
        recordError(s, e);
    }
    endEntry(s);
    // A network failure drops the FTP connection, also where it came from the
    // site; a lost connection is opened again for the next entries.
    if (socketFailure && s.link->connected()) {
        s.phase = Phase::Reconnecting;
        s.scheduled = true;
        const auto generation = generation_;
        Session* session = &s;
        s.link->disconnect([this, generation, session](const FtpLink::Outcome&) {
            if (generation == generation_) schedule(*session, &UploadRun::connectSession);
        });
        return;
    }
    if (!s.link->connected()) {
        s.phase = Phase::Reconnecting;
        schedule(s, &UploadRun::connectSession);
        return;
    }
    s.phase = Phase::Idle;
    pump();
}

void UploadRun::recordError(Session& s, const std::exception& error) {
    const auto* socketError = dynamic_cast<const SocketError*>(&error);
    QueueTable& table = queue_.table();
    const int row = table.findById(s.entry.id);
    if (row < 0) return;
    std::string msg;
    if (socketError && socketError->code() == SocketError::kHostNotFound)
        msg = kConnectionError;
    // The connection found lost before a step of an entry: the row says
    // kNoConnection as it stands, whatever step the entry had reached.
    else if (dynamic_cast<const FtpNotConnected*>(&error))
        msg = kNoConnection;
    else
        msg = rowMessage(error, s.step);
    table.setState(row, stError, msg);
    // The cause, the remedy and the reply, for the tooltip and the record.
    std::string whole = SingleLine(failureText(error, s.step, settings_.Config.Hostname));
    if (msg == kNoConnection)
        whole = "Sem conex\xE3o com o servidor FTP: a conex\xE3o caiu antes deste passo; a foto "
                "volta para a fila e a pr\xF3xima transfer\xEAncia a envia de novo.";
    tellFinished(s, stError, whole);
    const std::string stored = table.row(row).Msg;
    const int width = s_.view.textWidth(stored) + 8;
    msgWidth_ = static_cast<std::uint16_t>(std::max<int>(msgWidth_, width & 0xFFFF));
}

void UploadRun::tellFinished(Session& s, std::int16_t state, const std::string& errorText) {
    if (state < 0) ++failed_;
    const int row = queue_.table().findById(s.entry.id);
    const std::int32_t gallery = row >= 0 ? queue_.table().row(row).Galeria : 0;
    const EntryOutcome outcome{s.entry.id,
                               s.entry.path,
                               gallery,
                               s.names.remotePhotoName,
                               s.names.remoteThumbName,
                               state,
                               errorText};
    publish([&outcome](RunObserver& o) { o.entryFinished(outcome); });
}

void UploadRun::removePending(std::int32_t id) {
    auto& pending = queue_.pending();
    const auto it = std::find_if(pending.begin(), pending.end(),
                                 [id](const PendingEntry& e) { return e.id == id; });
    if (it != pending.end()) pending.erase(it);
}

void UploadRun::endEntry(Session& s) {
    if (s.preparedFilesOwned) removeLocalFiles(s.names);
    s.preparedFilesOwned = false;
    percentById_.erase(s.entry.id);
    // Counted while the entry is still in the list; files added after a
    // clear during the run can outnumber FTotal.
    s_.view.setProgressPosition(std::max(0, total_ - pendingCount()) * 100);
    removePending(s.entry.id);
    s.entry = PendingEntry{};
}

}  // namespace pelicarta
