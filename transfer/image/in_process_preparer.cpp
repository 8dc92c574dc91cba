#include "transfer/image/in_process_preparer.h"

#include "platform/errors.h"
#include "transfer/image/prep_limits.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {

PhotoPreparer::Ticket InProcessPreparer::submit(const PrepJob& job) {
    const Ticket ticket = next_++;
    jobs_.emplace(ticket, job);
    return ticket;
}

PrepResult InProcessPreparer::wait(Ticket ticket, const std::function<void()>&) {
    const auto it = jobs_.find(ticket);
    if (it == jobs_.end()) return {std::string("Preparo da foto descartado")};
    const PrepJob job = it->second;
    jobs_.erase(it);
    return prepare(library_, job);
}

PrepResult InProcessPreparer::prepare(ImageLibrary& library, const PrepJob& job) {
    try {
        ResizeImage(library, imageLimits(job.limits), job.source, job.photoTarget, job.thumbTarget);
        return {};
    } catch (const Error& e) {
        return {std::string(e.what())};
    }
}

}  // namespace pelicarta
