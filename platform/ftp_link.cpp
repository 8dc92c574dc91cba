#include "platform/ftp_link.h"

#include <atomic>
#include <mutex>

namespace pelicarta {

namespace {

// Thrown from the client's wait handler once the operation was aborted; the
// client drops its connection and lets it through.
class Aborted : public Error {
public:
    Aborted() : Error("Opera\xE7\xE3o interrompida.") {}
};

}  // namespace

// What the runner's thread and the loop's thread share. The client lives
// here so that the pieces on the runner reach it after the link is gone.
struct FtpLink::Shared {
    EventLoop& loop;
    std::unique_ptr<FtpClient> client;  // the runner's only
    std::exception_ptr unmade;          // why no client could be made
    // Operations are numbered; every one up to `abortedUpTo` is aborted.
    std::atomic<std::uint64_t> running{0};
    std::atomic<std::uint64_t> abortedUpTo{0};
    std::atomic<bool> alive{true};  // the link still exists (the loop's view)
    // The latest progress count of the store under way, and whether a call
    // carrying it is already posted.
    std::mutex progressLock;
    std::int64_t progressCount = 0;
    bool progressPosted = false;
    Progress progress;  // the loop's; read only there

    explicit Shared(EventLoop& l) : loop(l) {}
    bool aborted(std::uint64_t operation) const { return operation <= abortedUpTo.load(); }
};

FtpLink::FtpLink(EventLoop& loop, std::unique_ptr<OpRunner> runner, ClientFactory makeClient)
    : loop_(loop), shared_(std::make_shared<Shared>(loop)), runner_(std::move(runner)) {
    runner_->run([shared = shared_, makeClient = std::move(makeClient)] {
        try {
            shared->client = makeClient();
        } catch (...) {
            shared->unmade = std::current_exception();
        }
        if (!shared->client) {
            // Every operation fails with the reason.
            if (!shared->unmade)
                shared->unmade = std::make_exception_ptr(Error("O cliente FTP n\xE3o p\xF4"
                                                               "de ser criado."));
            return;
        }
        Shared* s = shared.get();
        shared->client->setWaitHandler([s] {
            if (s->aborted(s->running.load())) throw Aborted();
        });
        shared->client->setWorkHandler([s, weak = std::weak_ptr<Shared>(shared)](std::int64_t n) {
            if (s->aborted(s->running.load())) throw Aborted();
            std::lock_guard<std::mutex> lock(s->progressLock);
            s->progressCount = n;
            if (s->progressPosted) return;
            s->progressPosted = true;
            const std::uint64_t operation = s->running.load();
            s->loop.post([weak, operation] {
                const auto shared = weak.lock();
                if (!shared) return;
                std::int64_t count = 0;
                {
                    // Taken down whatever comes of the call: a call dropped
                    // with the flag up would silence every later store.
                    std::lock_guard<std::mutex> lock(shared->progressLock);
                    count = shared->progressCount;
                    shared->progressPosted = false;
                }
                if (!shared->alive || shared->aborted(operation)) return;
                if (shared->running.load() != operation) return;
                // A copy: the call may abort, which forgets the handler.
                const Progress progress = shared->progress;
                if (progress) progress(count);
            });
        });
    });
}

FtpLink::~FtpLink() {
    shared_->alive = false;
    shared_->abortedUpTo = ~std::uint64_t{0};
    runner_->run([shared = shared_] {
        try {
            if (shared->client && shared->client->connected()) shared->client->disconnect();
        } catch (...) {
        }
        shared->client.reset();
    });
    runner_->drain();
    runner_.reset();
}

void FtpLink::start(Operation operation, Done done, Progress progress) {
    if (busy_) {
        loop_.post([weak = std::weak_ptr<Shared>(shared_), done = std::move(done),
                    connected = connected_] {
            const auto s = weak.lock();
            if (!s || !s->alive) return;
            done({std::make_exception_ptr(
                      Error("Uma opera\xE7\xE3o FTP j\xE1 est\xE1 em andamento nesta conex\xE3o.")),
                  connected,
                  {}});
        });
        return;
    }
    busy_ = true;
    const std::uint64_t number = ++handedOver_;
    shared_->progress = std::move(progress);
    std::weak_ptr<Shared> weak = shared_;
    runner_->run([shared = shared_, number, operation = std::move(operation), weak,
                  done = std::move(done), this]() mutable {
        shared->running = number;
        Outcome outcome;
        std::optional<RefusedCertificate> refused;
        if (shared->aborted(number)) return;
        if (shared->client) {
            try {
                operation(*shared->client, outcome);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            try {
                outcome.connected = shared->client->connected();
            } catch (...) {
                outcome.connected = false;
            }
            refused = shared->client->lastRefusedCertificate();
        } else {
            outcome.error = shared->unmade;
        }
        if (shared->aborted(number)) return;
        shared->loop.post([weak, number, outcome = std::move(outcome), refused = std::move(refused),
                           done = std::move(done), this] {
            const auto s = weak.lock();
            if (!s || !s->alive || s->aborted(number)) return;
            busy_ = false;
            connected_ = outcome.connected;
            refused_ = refused;
            s->progress = nullptr;
            done(outcome);
        });
    });
}

void FtpLink::configure(const FtpSettings& settings) {
    runner_->run([shared = shared_, settings] {
        if (!shared->client) return;
        try {
            shared->client->configure(settings);
        } catch (...) {
        }
    });
}

void FtpLink::connect(const std::string& host, const std::string& user, const std::string& password,
                      Done done) {
    start([host, user, password](FtpClient& c, Outcome&) { c.connect(host, user, password); },
          std::move(done));
}

void FtpLink::changeDir(const std::string& path, Done done) {
    start(
        [path](FtpClient& c, Outcome&) {
            if (!c.connected()) throw FtpNotConnected();
            c.changeDir(path);
        },
        std::move(done));
}

void FtpLink::makeDir(const std::string& path, Done done) {
    start([path](FtpClient& c, Outcome&) { c.makeDir(path); }, std::move(done));
}

void FtpLink::removeDir(const std::string& path, Done done) {
    start([path](FtpClient& c, Outcome&) { c.removeDir(path); }, std::move(done));
}

void FtpLink::put(const std::string& localPath, const std::string& remoteName, Progress progress,
                  Done done) {
    start([localPath, remoteName](FtpClient& c, Outcome&) { c.put(localPath, remoteName); },
          std::move(done), std::move(progress));
}

void FtpLink::listNames(const std::string& path, std::size_t maxBytes, Done done) {
    start([path, maxBytes](FtpClient& c, Outcome& o) { o.listing = c.listNames(path, maxBytes); },
          std::move(done));
}

void FtpLink::disconnect(Done done) {
    start([](FtpClient& c, Outcome&) { c.disconnect(); }, std::move(done));
}

void FtpLink::probe(Done done) {
    start([](FtpClient&, Outcome&) {}, std::move(done));
}

void FtpLink::abort() {
    // Everything handed over so far is aborted; the next operation is not.
    shared_->abortedUpTo = handedOver_;
    busy_ = false;
    connected_ = false;
    shared_->progress = nullptr;
    runner_->run([shared = shared_] {
        try {
            if (shared->client && shared->client->connected()) shared->client->disconnect();
        } catch (...) {
        }
    });
}

}  // namespace pelicarta
