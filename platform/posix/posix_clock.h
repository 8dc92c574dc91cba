/*
 * The Clock of POSIX systems: local date and thread sleep.
 */
#pragma once
#include "platform/clock.h"

namespace pelicarta {

class PosixClock : public Clock {
public:
    LocalDate today() override;
    void sleepMs(int milliseconds) override;
};

}  // namespace pelicarta
