// The fibers the upload run's sessions run in: turns in the order of resume()
// and yield(), each body's own stack (deep frames, exceptions thrown and
// caught on it across turns), and what current() says.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "transfer/fiber.h"

namespace pelicarta {
namespace {

TEST(Fiber, TurnsGoInTheOrderOfResumeAndYield) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Fiber>> fibers;
    for (int f = 0; f < 3; ++f) {
        fibers.push_back(std::make_unique<Fiber>([&log, f] {
            for (int turn = 0; turn < f + 1; ++turn) {
                log.push_back(std::to_string(f) + ":" + std::to_string(turn));
                Fiber::current()->yield();
            }
        }));
    }
    EXPECT_EQ(Fiber::current(), nullptr);
    for (int round = 0; round < 4; ++round)
        for (auto& fiber : fibers) fiber->resume();
    EXPECT_EQ(log, (std::vector<std::string>{"0:0", "1:0", "2:0", "1:1", "2:1", "2:2"}));
    for (auto& fiber : fibers) EXPECT_TRUE(fiber->finished());
    fibers[0]->resume();  // an ended fiber's resume does nothing
    EXPECT_EQ(log.size(), 6u);
}

TEST(Fiber, CurrentNamesTheRunningFiberAndNoneOutside) {
    Fiber* seen[2] = {nullptr, nullptr};
    std::unique_ptr<Fiber> fiber;
    fiber = std::make_unique<Fiber>([&] {
        seen[0] = Fiber::current();
        Fiber::current()->yield();
        seen[1] = Fiber::current();
    });
    fiber->resume();
    EXPECT_EQ(Fiber::current(), nullptr);
    fiber->resume();
    EXPECT_EQ(seen[0], fiber.get());
    EXPECT_EQ(seen[1], fiber.get());
    EXPECT_EQ(Fiber::current(), nullptr);
}

// A wait that throws (a cancel, a lost connection) unwinds frames of the
// fiber's own stack, some of them made before a turn of another fiber.
int throwsAfterYields(int depth, std::vector<int>& unwound) {
    struct Note {
        std::vector<int>& unwound;
        int depth;
        ~Note() { unwound.push_back(depth); }
    } note{unwound, depth};
    char frame[256];
    std::memset(frame, depth, sizeof frame);
    if (depth == 0) {
        Fiber::current()->yield();
        throw std::runtime_error("perdida");
    }
    Fiber::current()->yield();
    return throwsAfterYields(depth - 1, unwound) + frame[depth % sizeof frame];
}

TEST(Fiber, ExceptionsThrownAndCaughtOnTheFibersStackAcrossTurns) {
    std::vector<int> unwound[2];
    std::string caught[2];
    std::vector<std::unique_ptr<Fiber>> fibers;
    for (int f = 0; f < 2; ++f) {
        fibers.push_back(std::make_unique<Fiber>([&, f] {
            try {
                throwsAfterYields(3 + f, unwound[f]);
            } catch (const std::runtime_error& e) {
                caught[f] = e.what();
            }
        }));
    }
    while (!fibers[0]->finished() || !fibers[1]->finished())
        for (auto& fiber : fibers) fiber->resume();
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(caught[f], "perdida");
        std::vector<int> expected;
        for (int d = 0; d <= 3 + f; ++d) expected.push_back(d);
        EXPECT_EQ(unwound[f], expected);
    }
}

// A dialog the user opens while a session waits runs on the session's
// stack: it has the room of a thread's stack.
int deepFrames(int depth) {
    volatile char frame[64 * 1024];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return deepFrames(depth - 1) + frame[0];
}

TEST(Fiber, TheStackHoldsFramesOfSeveralMegabytes) {
    int sum = -1;
    Fiber fiber([&] { sum = deepFrames(60); });  // about 4 MB
    fiber.resume();
    EXPECT_TRUE(fiber.finished());
    EXPECT_EQ(sum, 60 * 61 / 2);
}

}  // namespace
}  // namespace pelicarta
