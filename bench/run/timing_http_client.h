#pragma once
// Owns the real HTTP client and forwards to it. Each request started is timed
// from its start to its end (`inFlightSeconds`, summed over the requests),
// and the calls into the client on the window's thread count as HTTP on the
// phase clock (the client's socket work there is counted by a PhasedLoop
// given to the client).
#include <chrono>
#include <memory>
#include <string>

#include "bench/run/phase_clock.h"
#include "platform/http_client.h"

namespace pelicarta::bench {

class TimingHttpClient : public HttpClient {
public:
    TimingHttpClient(std::unique_ptr<HttpClient> inner, PhaseClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}

    RequestId start(const std::string& url, Done done) override {
        PhaseScope scope(clock_, Phase::Http);
        const auto begun = std::chrono::steady_clock::now();
        return inner_->start(url, [this, begun, done = std::move(done)](const HttpOutcome& o) {
            inFlightSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            ++requests;
            // What the run does at the end of a request is the window's work.
            PhaseScope window(clock_, Phase::Ui);
            done(o);
        });
    }
    void cancel(RequestId id) override {
        PhaseScope scope(clock_, Phase::Http);
        inner_->cancel(id);
    }
    std::string get(const std::string& url) override {
        PhaseScope scope(clock_, Phase::Http);
        return inner_->get(url);
    }
    void disconnect() override {
        PhaseScope scope(clock_, Phase::Http);
        inner_->disconnect();
    }

    double inFlightSeconds = 0;
    long requests = 0;

private:
    std::unique_ptr<HttpClient> inner_;
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
