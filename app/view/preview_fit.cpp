#include "app/view/preview_fit.h"

#include <cstdint>

namespace pelicarta {

PreviewSize fitPreview(int width, int height, int box) {
    if (width <= 0 || height <= 0) return {};
    if (width <= box && height <= box) return {width, height};
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    // A very long strip would round to nothing; keep one pixel so it still shows.
    const auto side = [](std::int64_t n) { return static_cast<int>(n > 0 ? n : 1); };
    if (w > h) return {box, side(box * h / w)};
    return {side(box * w / h), box};
}

}  // namespace pelicarta
