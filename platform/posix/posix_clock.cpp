/*
 * Today's date in the local time zone, and a sleep of the calling thread.
 */
#include "platform/posix/posix_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pelicarta {

LocalDate PosixClock::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, hence the offsets.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void PosixClock::sleepMs(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace pelicarta
