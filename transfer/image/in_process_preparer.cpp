/*
 * Runs photo preparation jobs in this process, keyed by increasing tickets. A job waits in jobs_
 * until a posted loop task or wait() prepares it, and a result prepared on the loop waits in done_
 * until take() or wait() removes it. Whichever path prepares a job first erases it from jobs_, so
 * the other finds nothing and each job is prepared at most once.
 */
#include "transfer/image/in_process_preparer.h"

#include "platform/errors.h"
#include "transfer/image/prep_limits.h"
#include "transfer/image/resize_image.h"

namespace pelicarta {

PhotoPreparer::Ticket InProcessPreparer::submit(const PrepJob& job) {
    const Ticket ticket = next_++;
    jobs_.emplace(ticket, job);
    if (loop_ != nullptr)
        loop_->post([this, alive = std::weak_ptr<int>(alive_), ticket] {
            if (!alive.expired()) prepareOnLoop(ticket);
        });
    return ticket;
}

void InProcessPreparer::prepareOnLoop(Ticket ticket) {
    const auto it = jobs_.find(ticket);
    if (it == jobs_.end()) return;
    const PrepJob job = std::move(it->second);
    jobs_.erase(it);
    done_[ticket] = prepare(library_, job);
    if (!finished_) return;
    const Finished handler = finished_;  // it may set another
    handler(ticket);
}

PrepResult InProcessPreparer::wait(Ticket ticket, const std::function<void()>&) {
    if (auto result = take(ticket)) return std::move(*result);
    const auto it = jobs_.find(ticket);
    // Here no job or result is held for the ticket: it was discarded, already taken or never
    // issued. The result then carries a text and nothing is prepared.
    if (it == jobs_.end()) return {std::string("Preparo da foto descartado")};
    const PrepJob job = std::move(it->second);
    jobs_.erase(it);
    return prepare(library_, job);
}

void InProcessPreparer::setFinishedHandler(Finished handler) {
    // Without a loop there is nowhere to call it: the base refuses.
    if (loop_ == nullptr) return PhotoPreparer::setFinishedHandler(std::move(handler));
    finished_ = std::move(handler);
}

std::optional<PrepResult> InProcessPreparer::take(Ticket ticket) {
    const auto it = done_.find(ticket);
    if (it == done_.end()) return std::nullopt;
    PrepResult result = std::move(it->second);
    done_.erase(it);
    return result;
}

void InProcessPreparer::discard(Ticket ticket) {
    jobs_.erase(ticket);
    done_.erase(ticket);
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
