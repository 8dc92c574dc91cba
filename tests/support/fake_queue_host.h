#pragma once
// A QueueHost for tests: a gallery that can be unselected, FRunning, and an
// ASCII comparison that ignores case (the platform's locale-aware one is the
// GUI's business; the queue only needs a consistent ordering).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "queue/photo_queue.h"

namespace pelicarta::test {

class FakeQueueHost : public QueueHost {
public:
    std::optional<std::int32_t> gallery = 7;
    bool isRunning = false;
    int comparisons = 0;

    std::optional<std::int32_t> selectedGallery() override { return gallery; }
    bool running() override { return isRunning; }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        ++comparisons;
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int ca = lower(a[i]);
            const int cb = lower(b[i]);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

private:
    static int lower(char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    }
};

}  // namespace pelicarta::test
