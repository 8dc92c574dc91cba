#pragma once
// The upload run: sends the entries of FPending, prepares each one's photo
// and thumbnail, stores both by FTP into the gallery's folders, registers the
// photo with the web site, and keeps the entry's row up to date. A failed
// entry is recorded on its row and the run goes on; at the end every row in
// error is queued again.
//
// How it is driven. The run is one engine of N sessions (N = Simultaneos, 1
// by default), each a small state machine that sends one entry at a time:
// take the next free entry, prepare it, enter the photo folder, store the
// photo, enter the thumbnail folder, store the thumbnail, register, finish
// the row. Every step starts one operation (on the session's FtpLink, the
// HTTP client or the preparer) and returns to the event loop; the step's end
// comes back from the loop and the session goes on. So the window answers
// between any two steps, and nothing waits inside a call: no nested event
// loop, no fibers. Each step runs at a turn of the loop of its own, so other
// commands may run between steps: the run reads and writes only its entries'
// own rows, found by Id each time, so a row removed or a queue cleared
// meanwhile is never touched.
//
// While one of the program's modal boxes is open (Ui::modalOpen), every
// session holds before its next step and goes on once no box is open; an
// operation already under way ends meanwhile, and what it did is on its row
// at once (a registration made, a failure), so that a cancel then keeps it.
// requestCancel (the close question's Yes) ends the run at once: operations
// under way are aborted and nothing more is sent.
//
// With one session the commands, their order and the rows are those of the
// run of one connection: connect, then per entry CWD (MKD, CWD) the photo
// folder, PORT/STOR the photo, CWD (MKD, CWD) the thumbnail folder, PORT/STOR
// the thumbnail, then the registration's GET. The photos of the next few
// entries are prepared while one is sent (PrepAhead).
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/ftp_link.h"
#include "platform/http_client.h"
#include "platform/photo_preparer.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "platform/ui.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "transfer/failure_text.h"
#include "platform/photo_preparer.h"
#include "transfer/naming/remote_naming.h"
#include "transfer/prep_ahead.h"
#include "transfer/prepared_pictures.h"

namespace pelicarta {

// What the run shows in the main window: values set, each call meaning the
// same however often it comes.
class RunView {
public:
    virtual ~RunView() = default;
    // Bar maximum (hundredths of a file), position 0; bar and label shown.
    virtual void showProgress(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressLabel(const std::string& text) = 0;
    virtual void hideProgress() = 0;
    // Width in pixels of a text in the grid's body font.
    virtual int textWidth(const std::string& text) = 0;
    virtual void setStateColumnWidth(int width) = 0;
    // The percentage of the row being sent changed: shown at its next repaint.
    virtual void percentChanged() = 0;
    // Whether an entry of the gallery box is selected now.
    virtual bool gallerySelected() = 0;
};

// How one entry of a run ended: what the run's record keeps of it.
struct EntryOutcome {
    std::int32_t id = 0;
    std::string path;  // the queued file
    std::int32_t gallery = 0;
    std::string remotePhoto;  // empty when the names were not made
    std::string remoteThumb;
    std::int16_t state = 0;  // stDone or stError
    std::string errorText;   // the whole text, also where Msg cuts it
};

// What a run cut short by the close question's Yes had done.
struct RunCancellation {
    std::int32_t sent = 0;
    std::int32_t failed = 0;
    std::vector<std::string> interrupted;  // under way at the cancel: may or may not be on the site
    std::vector<std::string> notTried;     // never started
};

// The run's events, published to every subscriber in the order they
// subscribed; nothing here changes the run.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The run was confirmed: it is in progress until runReturned.
    virtual void runConfirmed() {}
    // Connected; the progress display is shown for `total` entries.
    virtual void runStarted(std::int32_t /*total*/) {}
    // A session took the entry (`path`, the queued file): its row is being sent.
    virtual void entryStarted(std::int32_t /*id*/, const std::string& /*path*/) {}
    virtual void entryFinished(const EntryOutcome& /*outcome*/) {}
    // After the closing steps (also after a reopening of the connection failed).
    virtual void runEnded(std::int32_t /*sent*/, std::int32_t /*failed*/) {}
    // The close question's Yes ended the run (instead of runEnded).
    virtual void runCancelled(const RunCancellation& /*cancellation*/) {}
    // The run has returned, however it ended (with an error, cancelled, or
    // never started after the confirmation): the commands get their usual
    // availability back.
    virtual void runReturned() {}
    // Something the user should know that is no row's: said once per run
    // (Windows-1252).
    virtual void runNotice(const std::string& /*text*/) {}
};

// The services the run reaches.
struct RunServices {
    using LinkFactory = std::function<std::unique_ptr<FtpLink>()>;
    Ui& ui;
    RunView& view;
    EventLoop& loop;
    LinkFactory newLink;  // one FTP connection per session
    HttpClient& http;
    PhotoPreparer& preparer;
    SystemPaths& paths;
    RandomSource& random;
    Clock& clock;
};

class UploadRun {
public:
    UploadRun(RunServices services, Settings& settings, const TSitePaths& sitePaths,
              PhotoQueue& queue);
    ~UploadRun();
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;

    // The "Transferir" command: asks, and on Yes starts the run and returns;
    // the run goes on from the event loop. An error that ends the run goes to
    // the application's error box once the run has returned.
    void transferCommand();
    // Starts the run without asking (the probe, tests); false when one is
    // already in progress.
    bool TransferFiles();
    // Yes to the close question: the run ends now. Operations under way are
    // aborted, the connections closed, nothing more is sent; the rows keep
    // what they had.
    void requestCancel();

    // Subscribers of the run's events; not owned.
    void addObserver(RunObserver* observer) { observers_.push_back(observer); }
    // Where the prepared pictures of the entries are published (see
    // PreparedPictures); none by default. Not owned.
    void setPreparedPictures(PreparedPictures* pictures) { prepAhead_.setPictures(pictures); }
    // The percentage shown by the row of the entry `id` while its files are sent.
    std::uint8_t percentOf(std::int32_t id) const;

    // A run is in progress from the confirmation until it has returned.
    bool inProgress() const { return inProgress_; }
    bool FRunning() const { return running_; }
    std::int32_t FTotal() const { return total_; }
    std::int32_t FDone() const { return done_; }
    std::uint8_t FPercent() const { return percent_; }
    std::uint16_t FMsgWidth() const { return msgWidth_; }
    // The certificate the last connection of a run refused (kept across runs
    // until another is refused), for the connection options' dialog.
    const std::optional<RefusedCertificate>& lastRefusedCertificate() const { return refused_; }

private:
    struct Session;
    using Step = void (UploadRun::*)(Session&);

    // The moments of a session. Each names what the session waits for.
    enum class Phase {
        Unconnected,  // no connection: connects when an entry is free for it
        Connecting,
        Idle,        // connected, no entry
        Starting,    // took an entry; the row is marked as being sent
        Preparing,   // waits for the preparation's result
        PhotoDir,    // CWD, MKD, CWD of the photo folder
        PhotoPut,
        ThumbDir,
        ThumbPut,
        Register,
        Reconnecting,
        Retired,  // closed for the rest of the run
    };
    // The folder being entered: CWD, then MKD and CWD again when it failed.
    enum class DirTry { First, Make, Again, AfterMakeFailed };

    struct Session {
        int number = 0;  // 0 for the first
        std::unique_ptr<FtpLink> link;
        Phase phase = Phase::Unconnected;
        bool scheduled = false;  // a step is posted
        PendingEntry entry;
        RemoteNames names;
        RunStep step = RunStep::Connect;
        DirTry dirTry = DirTry::First;
        std::exception_ptr dirError;  // the failure of MKD, kept while CWD is tried again
        std::int64_t fileSize = 0;
        HttpClient::RequestId request = 0;
        bool preparedFilesOwned = false;  // the entry's local files are to be deleted
    };

    // Steps. Each starts at most one operation and returns.
    void schedule(Session& s, Step step);
    void runStep(Session& s, Step step);
    void pump();
    void connectSession(Session& s);
    void takeEntry(Session& s);
    void startEntry(Session& s);
    void prepareEntry(Session& s);
    void prepared(Session& s, PrepAhead::Prepared prepared);
    void enterPhotoDir(Session& s);
    void putPhoto(Session& s);
    void enterThumbDir(Session& s);
    void putThumb(Session& s);
    void registerPhoto(Session& s);
    void finishEntry(Session& s);

    void enterDirectory(Session& s, const std::string& path, Step next);
    void dirReply(Session& s, const std::string& path, Step next, const FtpLink::Outcome& outcome);
    void putFile(Session& s, const std::string& localPath, const std::string& remoteName,
                 Step next);
    void entryFailed(Session& s, std::exception_ptr error);
    void recordError(Session& s, const std::exception& error);
    void endEntry(Session& s);
    void sessionLost(Session& s, std::exception_ptr error);
    void retire(Session& s, const std::exception& error);
    void giveNotice();
    // The FTP client's progress notification: `count` bytes of the file sent.
    void idFTPWork(Session& s, std::int64_t count);
    void updateLabel();
    void tellFinished(Session& s, std::int16_t state, const std::string& errorText);
    bool entryTaken(std::int32_t id) const;
    const PendingEntry* nextFreeEntry() const;
    bool othersLeft(const Session& s) const;
    Session* sessionPreparing(std::int32_t id);
    void removePending(std::int32_t id);
    std::int32_t pendingCount() const;
    static void removeLocalFiles(const RemoteNames& names);

    void maybeClose();
    void closeRun(bool keepUnreached);
    void finishClose(bool keepUnreached);
    void endRun(std::exception_ptr error, RunStep step);
    void dropSessions();
    void halt(Session& s);
    void returned(std::exception_ptr error, RunStep step);
    template <typename Event>
    void publish(Event event);

    RunServices s_;
    Settings& settings_;
    const TSitePaths& sitePaths_;
    PhotoQueue& queue_;
    std::vector<RunObserver*> observers_;
    PrepAhead prepAhead_;

    bool inProgress_ = false;
    bool running_ = false;
    bool setUp_ = false;     // connected, counters set, progress shown
    bool closing_ = false;   // the run's last connection could not be reopened
    bool cancelled_ = false;
    // The error that ends the run once the closing steps are done.
    std::exception_ptr closeError_;
    RunStep closeStep_ = RunStep::Connect;
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    std::int32_t failed_ = 0;
    std::uint8_t percent_ = 0;
    std::uint16_t msgWidth_ = 0;
    // Settings.Conexao as the run found it at its start.
    TConexao conexao_;
    FtpSettings ftpSettings_;
    std::string remoteBase_;
    std::string runFolder_;
    std::size_t preparedAhead_ = 4;
    std::vector<std::unique_ptr<Session>> sessions_;
    // Sessions of a run that has ended, until a later turn of the loop.
    std::vector<std::unique_ptr<Session>> retired_;
    std::map<std::int32_t, std::uint8_t> percentById_;
    std::optional<RefusedCertificate> refused_;
    bool noticeGiven_ = false;
    int noticeDue_ = 0;  // 1: the server's limit, 2: another failure
    EventLoop::Id pauseTimer_ = 0;  // the pause after a failed connection
    // Lets the posted steps of a run that has ended find nothing to do.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t generation_ = 0;
};

}  // namespace pelicarta
