#pragma once
// Wall time split into phases that may nest: entering a phase pauses the one
// around it, so each second is counted once (the FTP client's progress
// notification runs the UI inside an FTP put: that time is UI, not FTP).
#include <array>
#include <chrono>
#include <vector>

namespace pelicarta::bench {

enum class Phase { Prepare, Ftp, Http, Ui };
constexpr int kPhaseCount = 4;

class PhaseClock {
public:
    void reset();
    void enter(Phase phase);
    void leave();
    double seconds(Phase phase) const { return sums_[static_cast<int>(phase)]; }
    // One bit (1 << phase) for each phase entered since the last call or
    // still under way.
    unsigned takeTouched();

private:
    using Clock = std::chrono::steady_clock;
    void charge(Clock::time_point now);

    std::vector<Phase> stack_;
    Clock::time_point mark_{};
    std::array<double, kPhaseCount> sums_{};
    unsigned touched_ = 0;
};

class PhaseScope {
public:
    PhaseScope(PhaseClock& clock, Phase phase) : clock_(clock) { clock_.enter(phase); }
    ~PhaseScope() { clock_.leave(); }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

private:
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
