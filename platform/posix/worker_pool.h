#pragma once
// Photos prepared in worker processes (the pelicarta-prep executable), so
// that a photo that crashes the decoder, eats memory or never ends costs its
// own row and nothing else.
//
// Contract: up to `workers` processes (started when jobs need them), each
// fed one job at a time through its own socket pair with the frames of
// platform/prep_wire.h. Each worker limits its own address space, CPU time
// per job and core dumps before it reads anything. A worker that dies, sends
// something that is not a result, or is still busy past the deadline is
// killed and reaped, its job gets a Portuguese error text, and the next job
// starts a fresh worker; a worker that cannot be started, or ends before its
// first frame (it never started), gives the job kPrepNotStarted, marked as
// the preparer's failure and not the photo's; jobs waiting in the queue are
// never lost. Every descriptor of the pool is close-on-exec; the destructor
// kills and reaps every worker, so no child outlives the pool.
//
// Given an event loop, the pool is driven there: each live worker's socket
// is watched (from its start to its death), each job's deadline is a timer,
// and the finished handler is called on the loop for every result, which is
// kept until taken (or discarded). Call the pool from the loop's thread
// only. wait() still works with or without a loop: it polls the workers in
// slices of a few milliseconds and calls the caller back between slices.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/photo_preparer.h"
#include "platform/prep_wire.h"

namespace pelicarta {

struct WorkerPoolSettings {
    std::string workerPath;  // the pelicarta-prep executable
    int workers = 0;         // 0: one per core; always 1 to 4
    std::chrono::milliseconds deadline{30000};
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;
    int cpuSeconds = 60;
};

// Texts of the row of a photo whose worker did not come back.
extern const char* const kPrepCrashed;
extern const char* const kPrepTimedOut;
extern const char* const kPrepNotStarted;

class WorkerPool : public PhotoPreparer {
public:
    explicit WorkerPool(WorkerPoolSettings settings, EventLoop* loop = nullptr);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    Ticket submit(const PrepJob& job) override;
    PrepResult wait(Ticket ticket, const std::function<void()>& whileWaiting) override;
    // Only with an event loop; without one it throws Error.
    void setFinishedHandler(Finished handler) override;
    std::optional<PrepResult> take(Ticket ticket) override;
    void discard(Ticket ticket) override;
    void progress() override { pump(0); }
    // Starts every worker not running yet. Starting one holds the calling
    // thread until the new process has begun its program (a few
    // milliseconds, more when the cores are busy), which a run then does not.
    void warmUp() override;

    int capacity() const { return static_cast<int>(workers_.size()); }
    // Processes started so far (restarts included) and now alive.
    int started() const { return started_; }
    std::vector<pid_t> livePids() const;

    // pelicarta-prep beside the running executable.
    static std::string besideExecutable();

private:
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        FrameReader reader;
        bool busy = false;
        bool ready = false;  // its first frame came: it has started
        Ticket ticket = 0;
        std::chrono::steady_clock::time_point started;
        EventLoop::Id watch = 0;     // its socket, on the loop
        EventLoop::Id deadline = 0;  // its job's deadline, on the loop
    };

    void pump(int timeoutMs);
    void dispatch();
    bool spawn(Worker& w);
    bool send(Worker& w, const std::string& frame);
    void readFrom(Worker& w);
    void finish(Worker& w, PrepResult result);
    PrepResult lost(const Worker& w) const;
    void kill(Worker& w);
    void checkDeadlines();
    void onReadable(Worker& w);
    void onDeadline(Worker& w, Ticket ticket);
    void stopDeadline(Worker& w);
    void tellFinished(Ticket ticket);
    bool known(Ticket ticket) const;

    WorkerPoolSettings settings_;
    EventLoop* loop_;
    Finished finished_;
    // Tasks posted to the loop hold it weakly: once the pool is gone, they
    // do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Never resized after construction: the loop's callbacks hold workers by
    // reference.
    std::vector<Worker> workers_;
    std::deque<std::pair<Ticket, PrepJob>> queued_;
    std::map<Ticket, PrepResult> done_;
    std::set<Ticket> discarded_;
    Ticket next_ = 1;
    int started_ = 0;
};

}  // namespace pelicarta
