#pragma once
// Local date and pauses.

namespace pelicarta {

struct LocalDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDate today() = 0;
    virtual void sleepMs(int milliseconds) = 0;
};

}  // namespace pelicarta
