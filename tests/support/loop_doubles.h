#pragma once
// Adapters that put the tests' blocking doubles (an FtpClient, an HttpClient
// or a PhotoPreparer that answers inside the call) under the run's event
// loop: each call is made at a later turn of the loop and its end posted
// back, as the program's own clients do.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/event_loop.h"
#include "platform/ftp_client.h"
#include "platform/ftp_link.h"
#include "platform/http_client.h"
#include "platform/lent_ftp_client.h"
#include "platform/op_runner.h"
#include "platform/photo_preparer.h"

namespace pelicarta::test {

// Forwards every call to an FtpClient the test owns (the link owns its client).
using BorrowedFtp = LentFtpClient;

// Runs each piece `turns` turns of the loop after the one before it ended (or
// after it was given): an operation stays in flight that long, as one over
// the network does, while the loop turns for everything else.
class TurnRunner final : public OpRunner {
public:
    TurnRunner(EventLoop& loop, int turns) : loop_(loop), turns_(turns) {}
    void run(Work work) override {
        state_->waiting.push_back(std::move(work));
        if (state_->waiting.size() == 1) countDown(loop_, state_, turns_);
    }
    void drain() override {
        while (!state_->waiting.empty()) runFront(state_);
    }

private:
    struct State {
        std::deque<Work> waiting;
        std::uint64_t generation = 0;  // bumped by each piece run
    };
    static void runFront(const std::shared_ptr<State>& state) {
        Work next = std::move(state->waiting.front());
        state->waiting.pop_front();
        ++state->generation;
        try {
            next();
        } catch (...) {
        }
    }
    static void countDown(EventLoop& loop, std::shared_ptr<State> state, int turns) {
        const std::uint64_t generation = state->generation;
        loop.post([&loop, state, turns, generation, left = turns]() mutable {
            tick(loop, state, turns, generation, left);
        });
    }
    static void tick(EventLoop& loop, const std::shared_ptr<State>& state, int turns,
                     std::uint64_t generation, int left) {
        if (state->generation != generation || state->waiting.empty()) return;
        if (left > 0) {
            loop.post([&loop, state, turns, generation, left] {
                tick(loop, state, turns, generation, left - 1);
            });
            return;
        }
        runFront(state);
        if (!state->waiting.empty()) countDown(loop, state, turns);
    }

    EventLoop& loop_;
    int turns_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A link over `client` whose operations run at the loop's later turns
// (`turns` turns in flight each).
inline std::unique_ptr<FtpLink> inlineLink(EventLoop& loop, FtpClient& client, int turns = 0) {
    std::unique_ptr<OpRunner> runner;
    if (turns > 0)
        runner = std::make_unique<TurnRunner>(loop, turns);
    else
        runner = std::make_unique<InlineRunner>(loop);
    return std::make_unique<FtpLink>(loop, std::move(runner),
                                     [&client] { return std::make_unique<BorrowedFtp>(client); });
}

// HttpClient::start over a blocking double's get(), at a later turn.
class LoopHttp : public HttpClient {
public:
    LoopHttp(EventLoop& loop, HttpClient& inner) : loop_(loop), inner_(inner) {}
    std::string get(const std::string& url) override { return inner_.get(url); }
    void disconnect() override { inner_.disconnect(); }
    RequestId start(const std::string& url, Done done) override {
        const RequestId id = next_++;
        loop_.post([this, id, url, done = std::move(done)] {
            if (cancelled_.count(id)) return;
            HttpOutcome outcome;
            try {
                outcome.body = inner_.get(url);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            if (cancelled_.count(id)) return;
            done(outcome);
        });
        return id;
    }
    void cancel(RequestId id) override { cancelled_.insert(id); }

private:
    EventLoop& loop_;
    HttpClient& inner_;
    RequestId next_ = 1;
    std::set<RequestId> cancelled_;
};

// A site that answers every GET "OK" `turns` turns of the loop after it was
// started, telling `answered` the photo's name (what follows the address's
// last "="), as a site over the network does; counts the requests under way.
class TurnSite : public HttpClient {
public:
    using Answered = std::function<void(const std::string& name)>;
    TurnSite(EventLoop& loop, int turns, Answered answered)
        : loop_(loop), turns_(turns), answered_(std::move(answered)) {}
    std::string get(const std::string&) override { return "OK"; }
    RequestId start(const std::string& url, Done done) override {
        mostAtOnce = std::max(mostAtOnce, ++underWay_);
        const RequestId id = next_++;
        later(id, url.substr(url.rfind('=') + 1), std::move(done), turns_);
        return id;
    }
    void cancel(RequestId id) override {
        if (cancelled_.insert(id).second) --underWay_;
    }
    void disconnect() override {}
    int mostAtOnce = 0;

private:
    void later(RequestId id, const std::string& name, Done done, int turns) {
        loop_.post([this, id, name, done = std::move(done), turns]() mutable {
            if (cancelled_.count(id)) return;
            if (turns > 0) return later(id, name, std::move(done), turns - 1);
            --underWay_;
            answered_(name);
            done({"OK", nullptr});
        });
    }
    EventLoop& loop_;
    int turns_;
    Answered answered_;
    int underWay_ = 0;
    RequestId next_ = 1;
    std::set<RequestId> cancelled_;
};

// The asynchronous results of a preparer whose wait() prepares inside the
// call: each job is prepared at a later turn, then its end told. A lazy one
// prepares a job only once its result has been asked for (take), as if
// nothing were prepared ahead.
class LoopPreparer : public PhotoPreparer {
public:
    LoopPreparer(EventLoop& loop, PhotoPreparer& inner, bool lazy = false)
        : loop_(loop), inner_(inner), lazy_(lazy) {}
    Ticket submit(const PrepJob& job) override {
        const Ticket ticket = inner_.submit(job);
        waiting_.insert(ticket);
        if (!lazy_) prepareLater(ticket);
        return ticket;
    }
    PrepResult wait(Ticket ticket, const std::function<void()>& whileWaiting) override {
        waiting_.erase(ticket);
        return inner_.wait(ticket, whileWaiting);
    }
    void discard(Ticket ticket) override {
        if (waiting_.erase(ticket)) inner_.discard(ticket);
        results_.erase(ticket);
    }
    void setFinishedHandler(Finished handler) override { finished_ = std::move(handler); }
    std::optional<PrepResult> take(Ticket ticket) override {
        const auto it = results_.find(ticket);
        if (it == results_.end()) {
            if (lazy_ && waiting_.count(ticket) && asked_.insert(ticket).second)
                prepareLater(ticket);
            return std::nullopt;
        }
        PrepResult result = it->second;
        results_.erase(it);
        return result;
    }

private:
    void prepareLater(Ticket ticket) {
        loop_.post([this, ticket] {
            if (!waiting_.count(ticket)) return;
            waiting_.erase(ticket);
            results_[ticket] = inner_.wait(ticket, {});
            if (finished_) finished_(ticket);
        });
    }

    EventLoop& loop_;
    PhotoPreparer& inner_;
    bool lazy_;
    std::set<Ticket> asked_;
    std::set<Ticket> waiting_;
    std::map<Ticket, PrepResult> results_;
    Finished finished_;
};

}  // namespace pelicarta::test
