#pragma once
#include <random>

#include "platform/random_source.h"

namespace pelicarta {

// Seeded from the clock's nanoseconds on request, as the naming rules ask.
class ClockRandom : public RandomSource {
public:
    void seedFromClock() override;
    int next(int range) override;

private:
    std::mt19937 engine_{0};
};

}  // namespace pelicarta
