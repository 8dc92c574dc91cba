#pragma once
// A PhotoPreparer that runs ResizeImage in this process. Without an event
// loop it prepares a job when its result is waited for (the worker process
// prepares with it that way); given a loop, each job is prepared in a task
// posted there, which then calls the finished handler, and the result is
// kept until taken. Tests hand it a recording or failing library.
#include <map>
#include <memory>

#include "platform/event_loop.h"
#include "platform/image_library.h"
#include "platform/photo_preparer.h"

namespace pelicarta {

class InProcessPreparer : public PhotoPreparer {
public:
    explicit InProcessPreparer(ImageLibrary& library, EventLoop* loop = nullptr)
        : library_(library), loop_(loop) {}
    Ticket submit(const PrepJob& job) override;
    PrepResult wait(Ticket ticket, const std::function<void()>& whileWaiting) override;
    // Only with an event loop; without one it throws Error.
    void setFinishedHandler(Finished handler) override;
    std::optional<PrepResult> take(Ticket ticket) override;
    void discard(Ticket ticket) override;

    // ResizeImage on one job; an Error becomes the result's text.
    static PrepResult prepare(ImageLibrary& library, const PrepJob& job);

private:
    // The posted task of one job: nothing once the job was discarded or
    // waited for.
    void prepareOnLoop(Ticket ticket);

    ImageLibrary& library_;
    EventLoop* loop_;
    Finished finished_;
    std::map<Ticket, PrepJob> jobs_;     // not prepared yet
    std::map<Ticket, PrepResult> done_;  // prepared, not taken
    Ticket next_ = 1;
    // Held weakly by the posted tasks, which may outlive the preparer.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pelicarta
