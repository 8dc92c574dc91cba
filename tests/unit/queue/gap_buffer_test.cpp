/*
 * Checks GapBuffer<std::string> against a plain std::vector. A long seeded run of appends,
 * erasures at random indexes and in-place edits is compared against the vector, and a forward pass
 * that erases every other element is checked for order.
 */
#include "queue/gap_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pelicarta {
namespace {

// An ASSERT failure here leaves only this helper, and the first mismatch is reported with its
// index.
void expectSame(const GapBuffer<std::string>& buffer, const std::vector<std::string>& model) {
    ASSERT_EQ(buffer.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(buffer[i], model[i]) << "at " << i;
}

// Erasures that walk forward, backward and jump about, mixed with appends,
// must leave the same sequence as a plain vector.
TEST(GapBuffer, MatchesAVectorUnderMixedErasuresAndAppends) {
    // The fixed seed makes every run repeat the same sequence of actions.
    std::mt19937 random(12345);
    GapBuffer<std::string> buffer;
    std::vector<std::string> model;
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        // Actions 0 to 3 append (40%), 4 to 8 erase (50%) and 9 edits (10%). An empty model forces
        // an append, so the modulo by size below never divides by zero.
        const int action = static_cast<int>(random() % 10);
        if (action < 4 || model.empty()) {
            const std::string value = "row" + std::to_string(next++);
            buffer.push_back(value);
            model.push_back(value);
        } else if (action < 9) {
            const std::size_t index = random() % model.size();
            buffer.erase(index);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            const std::size_t index = random() % model.size();
            // operator[] gives a writable element, so the edit must show up in the buffer.
            buffer[index] += "*";
            model[index] += "*";
        }
        // Comparing every 97 steps keeps the run quick and still catches a drift soon after it
        // starts.
        if (step % 97 == 0) expectSame(buffer, model);
    }
    expectSame(buffer, model);
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
}

TEST(GapBuffer, ForwardPassOfErasuresKeepsTheOthersInOrder) {
    GapBuffer<std::string> buffer;
    for (int i = 0; i < 10; ++i) buffer.push_back(std::to_string(i));
    // The size shrinks with each erase and the next element slides into index i, which the
    // increment then skips. From 0..9 this erases 0, 2, 4, 6 and 8, and the loop stops when i
    // reaches the size, 5.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer.erase(i);  // every other one
    buffer.push_back("10");
    std::vector<std::string> expected{"1", "3", "5", "7", "9", "10"};
    expectSame(buffer, expected);
}

}  // namespace
}  // namespace pelicarta
