/*
 * Runs a test event loop by hand, one task per turn: posted tasks come first, then one ready
 * watched descriptor, then the earliest timer. Time is virtual, so timers fire in due order
 * without real waiting, and now_ jumps to each fired timer's due time.
 */
#include "tests/support/manual_loop.h"

#include <poll.h>

#include <vector>

namespace pelicarta::test {

void ManualLoop::post(Task task) {
    std::lock_guard<std::mutex> guard(lock_);
    posted_.push_back(std::move(task));
}

EventLoop::Id ManualLoop::startTimer(int ms, Task task) {
    const Id id = next_++;
    // Due times count from the virtual now_; a negative delay means the timer is due now.
    const std::int64_t due = now_ + (ms < 0 ? 0 : ms);
    // Keyed by (due, id), so timers due together fire in the order they were started; timerDue_
    // lets stopTimer find the key.
    timers_.emplace(std::make_pair(due, id), std::move(task));
    timerDue_[id] = due;
    return id;
}

void ManualLoop::stopTimer(Id id) {
    const auto it = timerDue_.find(id);
    if (it == timerDue_.end()) return;
    timers_.erase(std::make_pair(it->second, id));
    timerDue_.erase(it);
}

EventLoop::Id ManualLoop::watch(int fd, int events, std::function<void(int)> ready) {
    const Id id = next_++;
    watches_.emplace(id, Watched{fd, events, std::move(ready)});
    return id;
}

void ManualLoop::unwatch(Id id) { watches_.erase(id); }

bool ManualLoop::runOne(int waitMs) {
    if (beforeTurn) beforeTurn(turns + 1);
    Task task;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!posted_.empty()) {
            task = std::move(posted_.front());
            posted_.pop_front();
        }
    }
    if (!task && !watches_.empty()) {
        // Descriptors first, when one is ready now; a timer only after.
        std::vector<pollfd> fds;
        std::vector<Id> ids;
        for (const auto& [id, w] : watches_) {
            short events = 0;
            if (w.events & kReadable) events |= POLLIN;
            if (w.events & kWritable) events |= POLLOUT;
            fds.push_back({w.fd, events, 0});
            ids.push_back(id);
        }
        // poll waits up to waitMs only when no timer is pending. Otherwise it only checks, so a
        // due timer is never held back by real time.
        if (::poll(fds.data(), fds.size(), timers_.empty() ? waitMs : 0) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                const auto it = watches_.find(ids[i]);
                if (it == watches_.end()) continue;
                int what = 0;
                // Hang-up and error count as readable, so the handler can read and see the end.
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) what |= kReadable;
                if (fds[i].revents & POLLOUT) what |= kWritable;
                // The handler is copied because it may unwatch itself and erase its entry while
                // running. Only the first ready descriptor is served in this turn.
                const auto ready = it->second.ready;
                task = [ready, what] { ready(what); };
                break;
            }
        }
    }
    if (!task && !timers_.empty()) {
        auto first = timers_.begin();
        // max keeps virtual time from running backwards.
        now_ = std::max(now_, first->first.first);
        task = std::move(first->second);
        timerDue_.erase(first->first.second);
        timers_.erase(first);
    }
    if (!task) return false;
    ++turns;
    task();
    return true;
}

bool ManualLoop::runUntil(const std::function<bool()>& done, int maxTurns, int waitMs) {
    for (int i = 0; i < maxTurns; ++i) {
        if (done()) return true;
        // A loop with nothing left to run can make no more progress, so the result is the
        // condition as it stands.
        if (!runOne(waitMs)) return done();
    }
    return done();
}

int ManualLoop::runUntilIdle(int maxTurns) {
    int ran = 0;
    while (ran < maxTurns && runOne()) ++ran;
    return ran;
}

}  // namespace pelicarta::test
