#include "app/view/preview_fit.h"

#include <cstdint>

namespace pelicarta {

PreviewSize fitPreview(int width, int height, int box) {
    if (width <= 0 || height <= 0) return {};
    if (width <= box && height <= box) return {width, height};
    const auto wide = static_cast<std::int64_t>(width);
    const auto high = static_cast<std::int64_t>(height);
    // A very long strip would round to nothing; keep one pixel so it still shows.
    const auto side = [](std::int64_t pixels) { return static_cast<int>(pixels > 0 ? pixels : 1); };
    if (wide > high) return {box, side(box * high / wide)};
    return {side(box * wide / high), box};
}

}  // namespace pelicarta
