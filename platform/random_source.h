#pragma once

namespace pelicarta {

// A random number generator that is seeded anew from the clock before each draw
// that asks for it.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seedFromClock() = 0;
    // A number from 0 to range - 1.
    virtual int next(int range) = 0;
};

}  // namespace pelicarta
