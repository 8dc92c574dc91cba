#pragma once
// A sequence with a movable gap: erasing next to the gap costs O(1), and a
// series of erasures that walks forward (or backward) through the sequence
// costs O(n) in all instead of O(n) each. Appending at the end stays amortised
// O(1) wherever the gap is. Indices are logical: the gap is invisible.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace pelicarta {

template <typename T>
class GapBuffer {
public:
    std::size_t size() const { return items_.size() - (gapEnd_ - gapStart_); }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t index) { return items_[physical(index)]; }
    const T& operator[](std::size_t index) const { return items_[physical(index)]; }

    void push_back(T value) {
        if (gapEnd_ == items_.size()) closeTrailingGap();
        items_.push_back(std::move(value));
    }

    void erase(std::size_t index) {
        moveGapTo(index);
        items_[gapEnd_] = T{};  // release what the erased element held
        ++gapEnd_;
        if (gapEnd_ == items_.size()) closeTrailingGap();
    }

    void clear() {
        items_.clear();
        gapStart_ = gapEnd_ = 0;
    }

private:
    std::size_t physical(std::size_t index) const {
        return index < gapStart_ ? index : index + (gapEnd_ - gapStart_);
    }

    void moveGapTo(std::size_t index) {
        if (gapStart_ == gapEnd_) {  // nothing to move, and no element may be moved onto itself
            gapStart_ = gapEnd_ = index;
        } else if (index < gapStart_) {
            std::move_backward(items_.begin() + static_cast<std::ptrdiff_t>(index),
                               items_.begin() + static_cast<std::ptrdiff_t>(gapStart_),
                               items_.begin() + static_cast<std::ptrdiff_t>(gapEnd_));
            gapEnd_ -= gapStart_ - index;
            gapStart_ = index;
        } else if (index > gapStart_) {
            const std::size_t count = index - gapStart_;
            std::move(items_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                      items_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + count),
                      items_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
            gapStart_ += count;
            gapEnd_ += count;
        }
    }

    void closeTrailingGap() {
        items_.resize(gapStart_);
        gapEnd_ = gapStart_;
    }

    std::vector<T> items_;
    std::size_t gapStart_ = 0;  // [gapStart_, gapEnd_) holds no element
    std::size_t gapEnd_ = 0;
};

}  // namespace pelicarta
