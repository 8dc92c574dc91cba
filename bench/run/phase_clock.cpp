/*
 * Keeps a stack of open phases; every enter and leave first charges the time since the last mark
 * to the innermost phase, pausing the outer ones.
 */
#include "bench/run/phase_clock.h"

namespace pelicarta::bench {

void PhaseClock::reset() {
    stack_.clear();
    sums_ = {};
}

void PhaseClock::charge(Clock::time_point now) {
    if (!stack_.empty())
        sums_[static_cast<int>(stack_.back())] +=
            std::chrono::duration<double>(now - mark_).count();
    mark_ = now;
}

void PhaseClock::enter(Phase phase) {
    charge(Clock::now());
    stack_.push_back(phase);
    touched_ |= 1u << static_cast<int>(phase);
}

unsigned PhaseClock::takeTouched() {
    unsigned mask = touched_;
    // Phases still open count as touched even when entered before the previous call.
    for (Phase phase : stack_) mask |= 1u << static_cast<int>(phase);
    touched_ = 0;
    return mask;
}

void PhaseClock::leave() {
    charge(Clock::now());
    if (!stack_.empty()) stack_.pop_back();
}

}  // namespace pelicarta::bench
