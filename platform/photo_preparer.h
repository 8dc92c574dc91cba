#pragma once
// Where queued photos are prepared: the run hands in jobs and later gets
// each result, so that photos can be prepared while others are being sent,
// and somewhere a photo that crashes or exhausts its decoder cannot take the
// program with it.
//
// Contract: submit never blocks on the preparation itself and never throws
// for a bad photo. A preparer driven by an event loop tells of each result
// through the finished handler (on the loop's thread, never inside a call of
// the preparer's) and keeps it until take() gives it. wait returns the job's
// result; while the result is not there yet it calls `whileWaiting` every
// few milliseconds (an exception from it leaves wait with the job still
// going). discard forgets a job that is no longer wanted, whatever its state
// (waiting, under way, finished and not taken); its files are the caller's
// to delete. A ticket is taken, waited for or discarded once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/errors.h"

namespace pelicarta {

// The largest photo and thumbnail of a job, in pixels.
struct PrepLimits {
    std::int32_t photoWidth = 0;
    std::int32_t photoHeight = 0;
    std::int32_t thumbWidth = 0;
    std::int32_t thumbHeight = 0;

    bool operator==(const PrepLimits&) const = default;
};

struct PrepJob {
    std::string source;
    std::string photoTarget;
    std::string thumbTarget;
    PrepLimits limits;
};

struct PrepResult {
    // Empty when the preparation returned normally (both files written, or
    // nothing written for a source that is not a JPEG or GIF by content);
    // otherwise the text for the entry's row (Windows-1252).
    std::optional<std::string> error;
    // The preparer itself could not work (its program missing or dying as it
    // starts): the photo is not at fault, and `error` says what to do.
    bool preparerUnavailable = false;
};

// A preparation that failed because the preparer could not work: its text is
// the whole message for the row, cause and remedy.
class PreparerUnavailable : public Error {
public:
    explicit PreparerUnavailable(const std::string& text) : Error(text) {}
};

class PhotoPreparer {
public:
    using Ticket = std::uint64_t;
    virtual ~PhotoPreparer() = default;
    virtual Ticket submit(const PrepJob& job) = 0;
    virtual PrepResult wait(Ticket ticket, const std::function<void()>& whileWaiting) = 0;
    // Driven by an event loop: `handler` is called on the loop's thread, never
    // inside a call of the preparer's, once the job `ticket` has its result,
    // which take() then gives. One handler; an empty one stops the calls.
    using Finished = std::function<void(Ticket ticket)>;
    virtual void setFinishedHandler(Finished /*handler*/) {
        throw Error("Este preparador de fotos n\xE3o trabalha com um la\xE7o de eventos.");
    }
    // The job's result once it has one, and the ticket is spent; nothing
    // while it is still under way.
    virtual std::optional<PrepResult> take(Ticket /*ticket*/) { return std::nullopt; }
    virtual void discard(Ticket ticket) = 0;
    // Collects finished jobs and starts waiting ones, without waiting; the
    // run calls it at its event points so that workers never sit idle while
    // a photo is being sent.
    virtual void progress() {}
    // Gets ready for photos soon to come (starts what it prepares with),
    // without waiting for it; the window calls it once photos are queued, so
    // that a run does not pay for it.
    virtual void warmUp() {}
};

}  // namespace pelicarta
