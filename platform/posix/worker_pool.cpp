/*
 * Prepares photos in separate pelicarta-prep processes, each joined by a socket pair on its stdin
 * and stdout. submit queues a job and dispatch hands queued jobs to idle workers, spawning them as
 * needed; each worker must first send a ready frame, then answers each job frame with a result
 * frame. Results wait in done_ by ticket for take or wait. With an event loop, socket watches and
 * timers drive reading and deadlines; without one, wait polls the sockets in short slices. A
 * worker that dies, times out or sends nonsense is killed and respawned for a later job.
 */
#include "platform/posix/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "platform/posix/posix_paths.h"

extern char** environ;

namespace pelicarta {

const char* const kPrepCrashed = "Arquivo ileg\xEDvel ou danificado: o preparo da foto falhou";
const char* const kPrepTimedOut =
    "Arquivo ileg\xEDvel ou danificado: o preparo da foto passou do tempo limite";
const char* const kPrepNotStarted = "N\xE3o foi poss\xEDvel iniciar o preparo das fotos: o "
                                    "programa pelicarta-prep, que fica ao lado do "
                                    "Pelicarta, falta ou n\xE3o funciona. Reinstale o Pelicarta e "
                                    "transfira de novo; as fotos voltam para a fila.";

namespace {

// Flags the failure as the preparer's, so the photo is not blamed.
PrepResult notStarted() {
    PrepResult result{std::string(kPrepNotStarted)};
    result.preparerUnavailable = true;
    return result;
}

}  // namespace

namespace {

// The window's thread waits in slices this short, so that it repaints and
// answers between them.
constexpr int kSliceMs = 3;
constexpr int kMaxWorkers = 4;

int workerCount(int asked) {
    // Zero or negative asks for the hardware thread count: 8 threads give 4, and a reported 0
    // gives 1.
    const int wanted = asked > 0 ? asked : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(wanted, 1, kMaxWorkers);
}

}  // namespace

WorkerPool::WorkerPool(WorkerPoolSettings settings, EventLoop* loop)
    : settings_(std::move(settings)), loop_(loop) {
    workers_.resize(static_cast<std::size_t>(workerCount(settings_.workers)));
}

WorkerPool::~WorkerPool() {
    // Every live worker is killed and reaped, so no process outlives the pool.
    for (Worker& w : workers_) kill(w);
}

std::string WorkerPool::besideExecutable() {
    const std::string self = PosixPaths().executablePath();
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) +
           "pelicarta-prep";
}

std::vector<pid_t> WorkerPool::livePids() const {
    std::vector<pid_t> out;
    for (const Worker& w : workers_)
        if (w.pid > 0) out.push_back(w.pid);
    return out;
}

PhotoPreparer::Ticket WorkerPool::submit(const PrepJob& job) {
    const Ticket ticket = next_++;
    queued_.emplace_back(ticket, job);
    dispatch();
    return ticket;
}

bool WorkerPool::known(Ticket ticket) const {
    if (done_.count(ticket)) return true;
    for (const auto& q : queued_)
        if (q.first == ticket) return true;
    for (const Worker& w : workers_)
        if (w.busy && w.ticket == ticket) return true;
    return false;
}

PrepResult WorkerPool::wait(Ticket ticket, const std::function<void()>& whileWaiting) {
    for (;;) {
        if (auto result = take(ticket)) return std::move(*result);
        // A ticket that is unknown (already taken, or never issued) or discarded would never get a
        // result, so wait ends with the unavailable result instead of looping.
        if (!known(ticket) || discarded_.count(ticket)) return notStarted();
        pump(kSliceMs);
        // whileWaiting is skipped once the result is in, so the next turn returns it at once.
        if (!done_.count(ticket) && whileWaiting) whileWaiting();
    }
}

void WorkerPool::setFinishedHandler(Finished handler) {
    // Without a loop there is nowhere to call it: the base refuses.
    if (loop_ == nullptr) return PhotoPreparer::setFinishedHandler(std::move(handler));
    finished_ = std::move(handler);
}

std::optional<PrepResult> WorkerPool::take(Ticket ticket) {
    const auto it = done_.find(ticket);
    if (it == done_.end()) return std::nullopt;
    PrepResult result = std::move(it->second);
    done_.erase(it);
    return result;
}

void WorkerPool::discard(Ticket ticket) {
    // A finished result is dropped, a queued job is removed before any worker sees it, and a job
    // under way is remembered so that finish throws its result away.
    done_.erase(ticket);
    const auto q = std::find_if(queued_.begin(), queued_.end(),
                                [&](const auto& e) { return e.first == ticket; });
    if (q != queued_.end()) {
        queued_.erase(q);
        return;
    }
    for (const Worker& w : workers_)
        if (w.busy && w.ticket == ticket) discarded_.insert(ticket);
}

bool WorkerPool::spawn(Worker& w) {
    int pair[2];
    // SOCK_CLOEXEC keeps the pool's end out of every worker; the worker's end becomes its stdin
    // and stdout below.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0 and 1 drops close-on-exec there only; every other
    // descriptor of the program closes at exec (and the worker closes any
    // that were not marked).
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The worker starts with no blocked signals and every signal at its default action, whatever
    // this program set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string memory = std::to_string(settings_.memoryBytes);
    const std::string cpu = std::to_string(settings_.cpuSeconds);
    std::vector<char*> argv{const_cast<char*>(settings_.workerPath.c_str()),
                            const_cast<char*>("--memory-bytes"),
                            const_cast<char*>(memory.c_str()),
                            const_cast<char*>("--cpu-seconds"),
                            const_cast<char*>(cpu.c_str()),
                            nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, settings_.workerPath.c_str(), &actions, &attributes,
                                     argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (failed != 0) {
        ::close(pair[0]);
        return false;
    }
    w.pid = pid;
    w.fd = pair[0];
    // A fresh reader carries no bytes over from a previous worker; the new worker is neither busy
    // nor ready until its ready frame.
    w.reader = FrameReader();
    w.busy = false;
    w.ready = false;
    ++started_;
    if (loop_ != nullptr)
        w.watch = loop_->watch(w.fd, EventLoop::kReadable, [this, &w](int) { onReadable(w); });
    return true;
}

void WorkerPool::warmUp() {
    for (Worker& w : workers_)
        if (w.pid <= 0) spawn(w);  // one that fails is tried again with its job
}

bool WorkerPool::send(Worker& w, const std::string& frame) {
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL makes writing to a dead worker an error instead of SIGPIPE; a call may send
        // only part, so the loop resumes at the offset.
        const ssize_t n = ::send(w.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Zero, or an error other than EINTR, means the worker cannot take the frame.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void WorkerPool::kill(Worker& w) {
    stopDeadline(w);
    // watch and deadline are only ever set when a loop exists, so loop_ is never used here without
    // one.
    if (w.watch != 0) loop_->unwatch(w.watch);
    w.watch = 0;
    if (w.fd >= 0) ::close(w.fd);
    if (w.pid > 0) {
        ::kill(w.pid, SIGKILL);
        // The blocking waitpid, retried on EINTR, reaps the killed worker so no zombie stays.
        while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    w.fd = -1;
    w.pid = -1;
    w.busy = false;
    w.ready = false;
    w.reader = FrameReader();
}

void WorkerPool::finish(Worker& w, PrepResult result) {
    // Only a busy worker has a job to end, so a second finish for the same worker does nothing.
    if (!w.busy) return;
    w.busy = false;
    stopDeadline(w);
    if (discarded_.erase(w.ticket) != 0) return;
    done_[w.ticket] = std::move(result);
    tellFinished(w.ticket);
}

// Told at a later turn, so never inside a call of the pool's; a result taken,
// waited for or discarded by then is not told.
void WorkerPool::tellFinished(Ticket ticket) {
    if (loop_ == nullptr) return;
    loop_->post([this, alive = std::weak_ptr<int>(alive_), ticket] {
        // An expired alive_ means the pool is gone, so nothing of it is touched.
        if (alive.expired() || !finished_ || !done_.count(ticket)) return;
        const Finished handler = finished_;  // it may set another
        handler(ticket);
    });
}

void WorkerPool::stopDeadline(Worker& w) {
    if (w.deadline != 0) loop_->stopTimer(w.deadline);
    w.deadline = 0;
}

void WorkerPool::dispatch() {
    for (Worker& w : workers_) {
        if (queued_.empty()) return;
        if (w.busy) continue;
        // The oldest job goes to the first idle worker; dispatching stops when the queue empties
        // or every worker has been passed.
        auto [ticket, job] = std::move(queued_.front());
        queued_.pop_front();
        w.ticket = ticket;
        const std::string frame = encodeFrame(encodeJob(job));
        // A worker that died while idle is replaced once before the job fails.
        bool sent = false;
        // Two attempts: when an idle worker has died, the first send fails, kill clears it, and
        // the second spawns a new worker and resends; a spawn failure stops at once.
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (w.pid <= 0 && !spawn(w)) break;
            sent = send(w, frame);
            if (!sent) kill(w);
        }
        // Marked busy even when nothing was sent, so that finish below records the failure for
        // this ticket.
        w.busy = true;
        w.started = std::chrono::steady_clock::now();
        if (sent && loop_ != nullptr) {
            // The timer takes an int of milliseconds, so a longer deadline is capped at INT_MAX.
            const auto ms =
                std::min<std::chrono::milliseconds::rep>(settings_.deadline.count(), INT_MAX);
            w.deadline = loop_->startTimer(
                static_cast<int>(ms), [this, &w, ticket = w.ticket] { onDeadline(w, ticket); });
        }
        if (!sent) {
            // A worker that never said it started is not the photo's fault.
            finish(w, w.pid > 0 && w.ready ? PrepResult{std::string(kPrepCrashed)} : notStarted());
            kill(w);
        }
    }
}

// What a job gets when its worker is gone or talks nonsense: before the
// worker said it started, the worker could not run at all.
PrepResult WorkerPool::lost(const Worker& w) const {
    return w.ready ? PrepResult{std::string(kPrepCrashed)} : notStarted();
}

// Never blocks: the loop's watch and wait()'s own poll may both find the
// socket readable, and the first one takes what came.
void WorkerPool::readFrom(Worker& w) {
    char buffer[4096];
    const ssize_t n = ::recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Gone (crashed, killed by a limit, exited, or never started), or a
    // started worker that speaks while it has no job: neither is trusted again.
    if (n <= 0 || (w.ready && !w.busy)) {
        finish(w, lost(w));
        kill(w);
        return;
    }
    w.reader.feed(buffer, static_cast<std::size_t>(n));
    // One read may hold several frames or part of one; each complete payload is handled in order.
    while (auto payload = w.reader.next()) {
        if (!w.ready) {
            // The first frame must be the ready frame; anything else means the worker could not
            // run.
            if (!isReady(*payload)) {
                finish(w, lost(w));
                kill(w);
                return;
            }
            w.ready = true;
            continue;
        }
        const auto result = decodeResult(*payload);
        // A result that cannot be decoded, or a second result after the job has ended, counts as a
        // crash.
        if (!result || !w.busy) {
            finish(w, {std::string(kPrepCrashed)});
            kill(w);
            return;
        }
        finish(w, *result);
    }
    // A malformed frame stream leaves the reader failed; the job is lost as with a dead worker.
    if (w.reader.failed()) {
        finish(w, lost(w));
        kill(w);
    }
}

void WorkerPool::onReadable(Worker& w) {
    readFrom(w);
    dispatch();
}

void WorkerPool::onDeadline(Worker& w, Ticket ticket) {
    w.deadline = 0;
    // The timer of a job already finished, or of an earlier ticket on the same worker, is ignored.
    if (!w.busy || w.ticket != ticket) return;
    finish(w, w.ready ? PrepResult{std::string(kPrepTimedOut)} : notStarted());
    kill(w);
    dispatch();
}

void WorkerPool::checkDeadlines() {
    const auto now = std::chrono::steady_clock::now();
    for (Worker& w : workers_) {
        // The same limit, measured from dispatch time, also applies where no loop timer runs.
        if (w.busy && now - w.started > settings_.deadline) {
            finish(w, w.ready ? PrepResult{std::string(kPrepTimedOut)} : notStarted());
            kill(w);
        }
    }
}

void WorkerPool::pump(int timeoutMs) {
    dispatch();
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (Worker& w : workers_) {
        if (w.fd < 0) continue;
        fds.push_back({w.fd, POLLIN, 0});
        owners.push_back(&w);
    }
    // Only workers with a socket are polled; with none, the call returns at once without sleeping.
    if (!fds.empty() && ::poll(fds.data(), fds.size(), timeoutMs) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0) readFrom(*owners[i]);
    }
    checkDeadlines();
    dispatch();
}

}  // namespace pelicarta
