#pragma once
// The upload run: takes the front entry of FPending, one at a time, prepares
// its photo and thumbnail, stores both by FTP into the gallery's folders,
// registers the photo with the web site, and keeps the entry's row up to date.
// A failed entry is recorded on its row and the run goes on; at the end every
// row in error is queued again.
//
// Everything runs on the user-interface thread. The run lets the window breathe
// (Ui::processEvents) only at these points: after a row is committed as being
// sent, after it is committed as done, after an entry is removed, in the error
// handling after the row is committed, at every progress notification of
// the FTP client, and every few milliseconds while a photo is being prepared
// (in a worker process, PhotoPreparer). The next few pending entries are
// prepared while the current one is sent; what the rows, the FTP server and
// the site see is the same as when each is prepared at its turn: each
// result is looked at only at its entry's turn, and the prepared files of an
// entry removed or cleared meanwhile are discarded. Other commands may run at those points: the run
// reads and writes only its entry's own row, found by Id each time, so a row removed or a queue
// cleared meanwhile is never touched. While the FTP or HTTP client waits for the network the window
// goes on answering too (Ui::processEventsWhileWaiting), under the same rules, and a cancel ends
// the wait at once.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/photo_preparer.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "platform/ui.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "transfer/failure_text.h"
#include "transfer/fiber.h"
#include "transfer/naming/remote_naming.h"
#include "transfer/prepared_pictures.h"

namespace pelicarta {

// What the run shows and asks of the main window.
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
    // FPercent changed: the row being sent shows it at its next repaint.
    virtual void percentChanged() = 0;
    virtual void setTransferEnabled(bool enabled) = 0;
    virtual void setIncludeEnabled(bool enabled) = 0;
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

// Told what a run does, at the points where it already updates the window;
// nothing here changes the run.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void runStarted(std::int32_t /*total*/) {}
    virtual void entryFinished(const EntryOutcome& /*outcome*/) {}
    // After the closing steps (also after a reopening of the connection failed).
    virtual void runEnded(std::int32_t /*sent*/, std::int32_t /*failed*/) {}
    // Something the user should know that is no row's: said once per run, in
    // the status line (Windows-1252).
    virtual void runNotice(const std::string& /*text*/) {}
};

// The services the run reaches.
struct RunServices {
    Ui& ui;
    RunView& view;
    FtpClient& ftp;
    HttpClient& http;
    PhotoPreparer& preparer;
    SystemPaths& paths;
    RandomSource& random;
    Clock& clock;
};

// Thrown from an event point after the user chose to close the window during
// a run. Not a std::exception, so no error handling of an entry takes it.
class RunCancelled {};

class UploadRun {
public:
    UploadRun(RunServices services, Settings& settings, const TSitePaths& sitePaths,
              PhotoQueue& queue);

    // The "Transferir" command: asks, runs, gives the button and the include
    // command back their availability, and shows an error that ended the run.
    void transferCommand();
    void TransferFiles();
    void ConnectFTP();
    // The FTP client's progress notification; count = bytes of the current
    // file sent so far.
    void idFTPWork(std::int64_t count);

    // Yes to the close question: the run stops at its next event point,
    // without starting another command, and closes the connection.
    void requestCancel() { cancelRequested_ = true; }
    // At most one; not owned.
    void setObserver(RunObserver* observer) { observer_ = observer; }
    // Where the prepared pictures of the entries are published (see
    // PreparedPictures); none by default. Not owned.
    void setPreparedPictures(PreparedPictures* pictures) { pictures_ = pictures; }
    // Makes the FTP client of each session beyond the first when
    // `Simultaneos` is above 1; without it every run keeps one session.
    using FtpFactory = std::function<std::unique_ptr<FtpClient>()>;
    void setFtpFactory(FtpFactory factory) { ftpFactory_ = std::move(factory); }
    // The percentage shown by the row of the entry `id` while its files are
    // sent (with one session, FPercent).
    std::uint8_t percentOf(std::int32_t id) const;

    // A run is in progress from the confirmation until TransferFiles returns.
    bool inProgress() const { return inProgress_; }
    bool FRunning() const { return running_; }
    std::int32_t FTotal() const { return total_; }
    std::int32_t FDone() const { return done_; }
    std::uint8_t FPercent() const { return percent_; }
    std::uint16_t FMsgWidth() const { return msgWidth_; }

private:
    void handleEntry(const PendingEntry& entry, const std::string& remoteBase,
                     const std::string& workDir);
    void sendEntry(const PendingEntry& entry, int row, int number, const std::string& remoteBase,
                   const std::string& workDir);
    void recordError(const PendingEntry& entry, const std::exception& error, FtpClient& ftp);
    void prepare(const PendingEntry& entry, const RemoteNames& names,
                 const std::function<void()>& whileWaiting);
    void prepareAhead();
    void discardStaleAhead();
    void discardAhead(std::int32_t id);
    static void removeLocalFiles(const RemoteNames& names);
    void dropRunFolder();
    void tellFinished(const PendingEntry& entry, std::int16_t state, const std::string& errorText);
    void enterDirectory(const std::string& path, FtpClient& ftp, bool othersMayMakeIt = false);
    void putFile(const std::string& localPath, const std::string& remoteName);
    void finishEntry(const PendingEntry& entry);
    void closeRun(bool keepUnreached);
    void breathe();
    void whileWaiting();
    void updateLabel();
    std::int32_t pendingCount() const;

    RunServices s_;
    Settings& settings_;
    const TSitePaths& sitePaths_;
    PhotoQueue& queue_;

    bool inProgress_ = false;
    bool running_ = false;
    bool cancelRequested_ = false;
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    std::uint8_t percent_ = 0;
    std::uint16_t msgWidth_ = 0;
    std::int64_t currentFileSize_ = 0;
    RunObserver* observer_ = nullptr;
    PreparedPictures* pictures_ = nullptr;
    RunStep step_ = RunStep::Connect;  // what the run is doing, for the failure's text
    std::string remotePhoto_;          // the current entry's remote names
    std::string remoteThumb_;
    std::int32_t failed_ = 0;
    // Settings.Conexao as the run found it at its start.
    TConexao conexao_;
    // This run's private folder of prepared files, deleted when the run ends.
    std::string runFolder_;
    // Entries whose preparation started before their turn, by Id, under
    // names that do not depend on the random number drawn at their turn.
    struct Ahead {
        PhotoPreparer::Ticket ticket;
        PrepJob job;
    };
    std::map<std::int32_t, Ahead> ahead_;
    std::size_t preparedAhead_ = 4;
    // Starts the entry's preparation into the run folder and marks it as
    // being prepared; the entry must have none under way.
    std::map<std::int32_t, Ahead>::iterator submitAhead(const PendingEntry& entry);

    // Several sessions at once (Simultaneos above 1). Each session is a
    // small state machine that sends one entry at a time, one operation
    // (a command and its replies, the preparation, the registration) per
    // step, and runs in a Fiber of its own on this thread: when a step waits
    // for the network, its wait handler lets the window breathe and yields to
    // the run's loop, which resumes the next session; each wait goes on where
    // it stopped at its session's next turn. So no wait ever ends inside
    // another, and no FTP client is entered by two sessions: each session
    // has its own. The one HTTP client carries the registrations of several
    // sessions side by side, each request on a connection of its own, as it
    // carries a gallery list asked for during a registration. The sessions'
    // stores overlap in either data connection mode: each session listens
    // for (or opens) its own data connections.
    struct Session {
        enum class Phase {
            Unconnected,
            Idle,
            Prepare,
            PhotoDir,
            PhotoPut,
            ThumbDir,
            ThumbPut,
            Register,
            Retired
        };
        FtpClient* ftp = nullptr;
        std::unique_ptr<FtpClient> owned;  // all but the first session's
        Phase phase = Phase::Unconnected;
        bool busy = false;  // one of its steps is under way
        std::unique_ptr<Fiber> fiber;
        PendingEntry entry;
        RemoteNames names;
        RunStep step = RunStep::Connect;
        std::int64_t fileSize = 0;
    };
    // Carries the error that ends the run (the last session could not
    // connect again) out of its session, past the entry error handling.
    struct RunEnds {
        std::exception_ptr error;
    };
    // Unwinds a session whose turn comes after the run was ended or
    // cancelled in another.
    struct SessionStopped {};
    void runSessions(const std::string& remoteBase, const std::string& workDir);
    void sessionBody(Session& s);
    bool quiescent() const;
    void yieldSession();
    bool canStep(const Session& s) const;
    const PendingEntry* nextFreeEntry() const;
    void stepSession(Session& s);
    void connectSession(Session& s);
    void startSessionEntry(Session& s);
    void advanceSession(Session& s);
    void putSessionFile(Session& s, const std::string& localPath, const std::string& remoteName);
    void sessionEntryDone(Session& s);
    void sessionEntryFailed(Session& s, const PendingEntry& entry, const std::exception& error);
    void endSessionEntry(Session& s, const PendingEntry& entry);
    void reconnectSession(Session& s);
    void retireSession(Session& s, const std::exception& error);
    bool othersLeft(const Session& s) const;
    void giveNotice();
    void sessionWork(Session& s, std::int64_t count);
    void sessionWait();

    FtpFactory ftpFactory_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::string sessionBase_;
    std::string sessionWorkDir_;
    bool stopping_ = false;
    std::exception_ptr sessionFailure_;
    bool noticeGiven_ = false;
    int noticeDue_ = 0;  // 1: the server's limit, 2: another failure
    std::map<std::int32_t, std::uint8_t> percentById_;
};

}  // namespace pelicarta
