#pragma once
// "Testar conexão": tries the FTP server and the site with the options given
// (not necessarily saved) and says, step by step, what failed, its most likely
// cause and what to do. Texts are Portuguese, Windows-1252.
//
// Steps, in order; after a failed one the steps that need it are skipped:
//   servidor  - connection, TLS (FTPS) and login
//   dados     - one data connection in the chosen mode: a listing (NLST) of
//               BasePath, read up to a bound and thrown away
//   miniaturas - the thumbnail folder in the layout chosen (PastaMiniaturas):
//               a test folder made the way a run makes a new gallery's
//               folders and removed again; when the server refuses a
//               backslash in the name, the message suggests the subfolder
//   galerias  - the site's gallery list (BaseSite + Galeria)
// The FTP connection is closed at the end.
//
// checkConnection blocks until every step has ended (a command-line tool calls
// it as it is); the window runs it through ConnectionChecks, each check whole
// on a runner of its own, and gets the steps back on its event loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/op_runner.h"
#include "settings/config.h"

namespace pelicarta {

struct CheckStep {
    std::string step;  // "servidor", "dados", "miniaturas", "galerias"
    bool ok = false;
    std::string message;      // Portuguese: what happened, and the remedy when it failed
    std::string fingerprint;  // a refused certificate's, else empty
};

// `ftp` is configured with `conexao`'s options first.
std::vector<CheckStep> checkConnection(FtpClient& ftp, HttpClient& http, const TConfig& config,
                                       const TConexao& conexao, const TSitePaths& sitePaths);

// Connection checks that run away from the caller's thread: start() returns
// at once and the steps come later through `done`, on the event loop's
// thread, never inside the call. cancel() drops a check: its `done` never
// comes.
class ConnectionChecks {
public:
    using Done = std::function<void(const std::vector<CheckStep>& steps)>;
    using Id = std::uint64_t;  // 0 is never an id

    virtual ~ConnectionChecks() = default;
    virtual Id start(const TConfig& config, const TConexao& conexao, const TSitePaths& sitePaths,
                     Done done) = 0;
    // An unknown or ended id is ignored.
    virtual void cancel(Id id) = 0;
};

// Each check on a runner of its own, as one piece: its clients are made there
// (a Qt client's sockets then belong to the runner's thread), checkConnection
// runs over them, they go, and the steps are posted back to the loop.
//
// A cancelled check's FTP client stops at its next wait (its wait handler
// throws), and the site is not asked any more; a GET already under way ends
// by itself. The caller does not wait for it: the check's runner goes once
// its piece has ended. The end of the object cancels every check and waits
// for their pieces.
//
// Call it from the loop's thread only.
class RunnerConnectionChecks final : public ConnectionChecks {
public:
    struct Clients {
        std::unique_ptr<FtpClient> ftp;
        std::unique_ptr<HttpClient> http;
    };
    using MakeRunner = std::function<std::unique_ptr<OpRunner>()>;
    // Called on the check's runner.
    using MakeClients = std::function<Clients()>;

    RunnerConnectionChecks(EventLoop& loop, MakeRunner makeRunner, MakeClients makeClients);
    ~RunnerConnectionChecks() override;
    RunnerConnectionChecks(const RunnerConnectionChecks&) = delete;
    RunnerConnectionChecks& operator=(const RunnerConnectionChecks&) = delete;

    Id start(const TConfig& config, const TConexao& conexao, const TSitePaths& sitePaths,
             Done done) override;
    void cancel(Id id) override;
    // Checks whose piece has not ended yet, cancelled ones included.
    std::size_t underWay() const { return checks_.size(); }

private:
    struct Check {
        std::unique_ptr<OpRunner> runner;
        std::shared_ptr<std::atomic<bool>> cancelled;
        Done done;  // none once cancelled
    };
    // The piece of `id` has ended with `steps`.
    void ended(Id id, const std::vector<CheckStep>& steps);

    EventLoop& loop_;
    MakeRunner makeRunner_;
    MakeClients makeClients_;
    std::map<Id, Check> checks_;
    Id next_ = 1;
    // Posted calls come back only while this object is alive.
    std::shared_ptr<RunnerConnectionChecks*> self_;
};

}  // namespace pelicarta
