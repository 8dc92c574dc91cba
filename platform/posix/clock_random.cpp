/*
 * A Mersenne Twister reseeded on request from the clock's nanoseconds, drawing uniform integers in
 * 0..range-1.
 */
#include "platform/posix/clock_random.h"

#include <chrono>

namespace pelicarta {

void ClockRandom::seedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    engine_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

int ClockRandom::next(int range) {
    // Ranges of one or less, negative ones included, give 0.
    if (range <= 1) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(engine_);
}

}  // namespace pelicarta
