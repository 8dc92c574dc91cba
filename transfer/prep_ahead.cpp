/*
 * Prepares queued photos ahead of their upload through a PhotoPreparer. fill submits the first
 * entries of the pending queue, and claim marks the entry the run needs next. A result is stored
 * either at the preparer's finished notice or when claim finds it ready, and take hands it out.
 * ahead_ maps an entry id to its ticket, job, result and claimed flag; byTicket_ maps each ticket
 * still awaited back to its id. Each job writes preparo-<id>-foto and preparo-<id>-miniatura in
 * the run folder; discard deletes these files, while take leaves them to the caller.
 */
#include "transfer/prep_ahead.h"

#include "transfer/image/prep_limits.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

namespace pelicarta {

namespace {

bool sameLimits(const PrepLimits& a, const PrepLimits& b) {
    return a.photoWidth == b.photoWidth && a.photoHeight == b.photoHeight &&
           a.thumbWidth == b.thumbWidth && a.thumbHeight == b.thumbHeight;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

PrepAhead::PrepAhead(PhotoPreparer& preparer, Ready ready)
    : preparer_(preparer), ready_(std::move(ready)) {
    // The preparer calls back into this object, so the destructor resets the handler before the
    // object goes away.
    preparer_.setFinishedHandler([this](PhotoPreparer::Ticket ticket) { finished(ticket); });
}

PrepAhead::~PrepAhead() {
    clear();
    preparer_.setFinishedHandler({});
}

void PrepAhead::begin(const std::string& runFolder) {
    clear();
    runFolder_ = runFolder;
}

void PrepAhead::finished(PhotoPreparer::Ticket ticket) {
    const auto byTicket = byTicket_.find(ticket);
    if (byTicket == byTicket_.end()) return;
    const std::int32_t id = byTicket->second;
    const auto it = ahead_.find(id);
    // A ticket that no longer matches its entry's current ticket, because the entry was submitted
    // again, is ignored.
    if (it == ahead_.end() || it->second.ticket != ticket) return;
    auto result = preparer_.take(ticket);
    if (!result) return;
    byTicket_.erase(byTicket);
    it->second.result = std::move(result);
    // ready_ fires only for a claimed entry; an unclaimed result just waits for claim.
    if (it->second.claimed) ready_(id);
}

std::map<std::int32_t, PrepAhead::Ahead>::iterator PrepAhead::submit(const PendingEntry& entry,
                                                                     const TImageLimits& limits) {
    // Entry 42 writes runFolder_ + "preparo-42-foto" and runFolder_ + "preparo-42-miniatura".
    const std::string stem = runFolder_ + "preparo-" + std::to_string(entry.id);
    PrepJob job{entry.path, stem + "-foto", stem + "-miniatura", prepLimits(limits)};
    // Only what this preparation writes may be sent.
    removeFile(job.photoTarget);
    removeFile(job.thumbTarget);
    const auto ticket = preparer_.submit(job);
    byTicket_[ticket] = entry.id;
    if (pictures_) pictures_->preparing(entry.id, entry.path);
    // insert_or_assign overwrites any earlier Ahead for the id; claim discards an outdated one
    // before calling here.
    return ahead_.insert_or_assign(entry.id, Ahead{ticket, std::move(job), std::nullopt, false})
        .first;
}

void PrepAhead::fill(const std::deque<PendingEntry>& pending, const QueueTable& table,
                     std::size_t howMany, const TImageLimits& limits) {
    std::unordered_set<std::int32_t> wanted;
    for (const auto& e : pending) wanted.insert(e.id);
    const auto gone = [&](std::int32_t id) { return !wanted.count(id) || table.findById(id) < 0; };
    std::vector<std::int32_t> stale;
    for (const auto& [id, ahead] : ahead_)
        if (gone(id)) stale.push_back(id);
    for (std::int32_t id : stale) discard(id);
    // Published pictures of entries sent, failed or removed since.
    if (pictures_)
        for (std::int32_t id : pictures_->ids())
            if (gone(id)) pictures_->withdraw(id);
    // n counts every entry looked at, so howMany bounds a window at the front of the queue rather
    // than the number of new jobs. With howMany 3 and pending ids 5, 6, 7, 8 where 5 is already
    // ahead, only 6 and 7 are submitted.
    std::size_t n = 0;
    for (const auto& e : pending) {
        if (n++ >= howMany) break;
        if (ahead_.count(e.id) || table.findById(e.id) < 0) continue;
        submit(e, limits);
    }
}

void PrepAhead::claim(const PendingEntry& entry, const TImageLimits& limits) {
    auto it = ahead_.find(entry.id);
    // Made from another file or under limits changed since: made again.
    if (it != ahead_.end() && (it->second.job.source != entry.path ||
                               !sameLimits(it->second.job.limits, prepLimits(limits)))) {
        discard(entry.id);
        it = ahead_.end();
    }
    if (it == ahead_.end()) it = submit(entry, limits);
    // From here the entry is in ahead_ and claimed, so a notice that arrives afterwards calls
    // ready_.
    it->second.claimed = true;
    // A result already there is taken now rather than at its notice.
    if (!it->second.result) {
        if (auto result = preparer_.take(it->second.ticket)) {
            // Dropping the ticket makes a later finished notice for it return at once.
            byTicket_.erase(it->second.ticket);
            it->second.result = std::move(result);
        }
    }
}

std::optional<PrepAhead::Prepared> PrepAhead::take(std::int32_t id) {
    const auto it = ahead_.find(id);
    if (it == ahead_.end() || !it->second.result) return std::nullopt;
    Prepared prepared{std::move(it->second.job), std::move(*it->second.result)};
    // The files stay until the caller moves or deletes them.
    ahead_.erase(it);
    return prepared;
}

void PrepAhead::moved(const PendingEntry& entry, const std::string& photo, const std::string& thumb,
                      bool ok) {
    if (!pictures_) return;
    if (ok)
        pictures_->publish(entry.id, {entry.path, photo, thumb});
    else
        pictures_->withdraw(entry.id);
}

void PrepAhead::discard(std::int32_t id) {
    if (pictures_) pictures_->withdraw(id);
    const auto it = ahead_.find(id);
    if (it == ahead_.end()) return;
    // Only an unfinished job still has a ticket at the preparer to cancel.
    if (!it->second.result) {
        preparer_.discard(it->second.ticket);
        byTicket_.erase(it->second.ticket);
    }
    removeFile(it->second.job.photoTarget);
    removeFile(it->second.job.thumbTarget);
    ahead_.erase(it);
}

void PrepAhead::clear() {
    if (pictures_) pictures_->clear();
    for (const auto& [id, ahead] : ahead_)
        if (!ahead.result) preparer_.discard(ahead.ticket);
    ahead_.clear();
    byTicket_.clear();
}

}  // namespace pelicarta
