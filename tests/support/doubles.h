#pragma once
// Doubles of the OS services the logic reaches through small interfaces: a
// clock that stands still on a given day and records the pauses asked of it,
// and folders fixed in advance.
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/system_paths.h"

namespace pelicarta::test {

class FixedClock : public Clock {
public:
    FixedClock() = default;
    explicit FixedClock(LocalDate day) : date(day) {}
    LocalDate today() override { return date; }
    void sleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }

    LocalDate date{2026, 3, 5};  // access code XY53 for the prefix XY
    std::vector<int> sleeps;
};

class FixedPaths : public SystemPaths {
public:
    explicit FixedPaths(std::string temp, std::string current = "/nonexistent")
        : temp_(std::move(temp)), current_(std::move(current)) {}
    std::string executablePath() override { return "/nonexistent/pelicarta"; }
    std::string temporaryDirectory() override { return temp_; }
    std::string currentDirectory() override { return current_; }

private:
    std::string temp_, current_;
};

}  // namespace pelicarta::test
