#pragma once
// A PhotoPreparer that runs ResizeImage in this process when the result is
// asked for. The worker process prepares with it; tests hand it a recording
// or failing library.
#include <map>

#include "platform/image_library.h"
#include "platform/photo_preparer.h"

namespace pelicarta {

class InProcessPreparer : public PhotoPreparer {
public:
    explicit InProcessPreparer(ImageLibrary& library) : library_(library) {}
    Ticket submit(const PrepJob& job) override;
    PrepResult wait(Ticket ticket, const std::function<void()>& whileWaiting) override;
    void discard(Ticket ticket) override { jobs_.erase(ticket); }

    // ResizeImage on one job; an Error becomes the result's text.
    static PrepResult prepare(ImageLibrary& library, const PrepJob& job);

private:
    ImageLibrary& library_;
    std::map<Ticket, PrepJob> jobs_;
    Ticket next_ = 1;
};

}  // namespace pelicarta
