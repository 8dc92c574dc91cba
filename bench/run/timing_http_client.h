#pragma once
// Forwards to the real HTTP client and counts its time as HTTP.
#include <string>

#include "bench/run/phase_clock.h"
#include "platform/http_client.h"

namespace pelicarta::bench {

class TimingHttpClient : public HttpClient {
public:
    TimingHttpClient(HttpClient& inner, PhaseClock& clock) : inner_(inner), clock_(clock) {}

    std::string get(const std::string& url) override {
        PhaseScope scope(clock_, Phase::Http);
        return inner_.get(url);
    }
    std::string getYielding(const std::string& url, const WaitHandler& whileWaiting) override {
        PhaseScope scope(clock_, Phase::Http);
        return inner_.getYielding(url, whileWaiting);
    }
    void disconnect() override {
        PhaseScope scope(clock_, Phase::Http);
        inner_.disconnect();
    }

private:
    HttpClient& inner_;
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
