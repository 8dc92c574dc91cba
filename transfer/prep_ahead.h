#pragma once
// The preparations of a run's next entries, started before their turn so
// that the workers prepare photos while others are sent. Each entry's result
// is looked at only at its turn (claim), under the names drawn then, so what
// the rows, the server and the site see is the same as when each photo is
// prepared at its turn. The preparation of an entry removed or cleared
// meanwhile is discarded and its files deleted.
//
// Results come through the preparer's finished handler (on the event loop);
// the one of a claimed entry is told to `ready` then, never inside a call of
// this class.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/photo_preparer.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "transfer/prepared_pictures.h"

namespace pelicarta {

class PrepAhead {
public:
    using Ready = std::function<void(std::int32_t id)>;

    PrepAhead(PhotoPreparer& preparer, Ready ready);
    ~PrepAhead();
    PrepAhead(const PrepAhead&) = delete;
    PrepAhead& operator=(const PrepAhead&) = delete;

    // Where the entries' pictures are published for the preview; may be none.
    void setPictures(PreparedPictures* pictures) { pictures_ = pictures; }
    // The run's private folder, where the preparations write.
    void begin(const std::string& runFolder);

    // Discards the preparations of entries no longer pending (or without a
    // row), then starts those of the first `howMany` pending entries.
    void fill(const std::deque<PendingEntry>& pending, const QueueTable& table, std::size_t howMany,
              const TImageLimits& limits);
    // The entry's turn has come: its preparation is started unless one from
    // the same file under the same limits is under way or done. Its result,
    // once there, comes through `ready` (or take() right away).
    void claim(const PendingEntry& entry, const TImageLimits& limits);
    // The claimed entry's job and result once it has one; the job's files
    // (photoTarget, thumbTarget) are then the caller's.
    struct Prepared {
        PrepJob job;
        PrepResult result;
    };
    std::optional<Prepared> take(std::int32_t id);
    // The taken files were moved to the names of the entry's turn (`ok`), or
    // not: the preview gets them, or stops waiting for them.
    void moved(const PendingEntry& entry, const std::string& photo, const std::string& thumb,
               bool ok);
    // Forgets the entry's preparation and deletes its files.
    void discard(std::int32_t id);
    // Forgets every preparation (the run's end).
    void clear();

private:
    struct Ahead {
        PhotoPreparer::Ticket ticket = 0;
        PrepJob job;
        std::optional<PrepResult> result;
        bool claimed = false;
    };
    std::map<std::int32_t, Ahead>::iterator submit(const PendingEntry& entry,
                                                   const TImageLimits& limits);
    void finished(PhotoPreparer::Ticket ticket);

    PhotoPreparer& preparer_;
    Ready ready_;
    PreparedPictures* pictures_ = nullptr;
    std::string runFolder_;
    std::map<std::int32_t, Ahead> ahead_;
    std::map<PhotoPreparer::Ticket, std::int32_t> byTicket_;
};

}  // namespace pelicarta
