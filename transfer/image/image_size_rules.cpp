/*
 * Turns photo and thumbnail limits into target sides. Ratios are divided in long double, rounded
 * to the nearest int and clamped. runLargeImagePasses hands those sides to a caller's callback
 * until both results fit, until a pass comes back at its own input size, or until the pass cap is
 * reached.
 */
#include "transfer/image/image_size_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelicarta {

ImageRatio imageRatio(std::int32_t numerator, std::int32_t denominator) {
    return static_cast<ImageRatio>(numerator) / static_cast<ImageRatio>(denominator);
}

int imageNearest(ImageRatio value) {
    if (std::isnan(value)) return 0;
    const ImageRatio rounded = std::nearbyintl(value);  // default mode: halves to even
    const auto low = static_cast<ImageRatio>(std::numeric_limits<int>::min());
    const auto high = static_cast<ImageRatio>(std::numeric_limits<int>::max());
    // A value beyond the range of int, such as 3e9, becomes INT_MAX instead of an out-of-range
    // conversion, which the language leaves undefined.
    return static_cast<int>(std::clamp(rounded, low, high));
}

bool photoFits(ImageSize size, const TImageLimits& limits) {
    return size.width <= limits.MaxImagem && size.height <= limits.MaxImagemH;
}

bool thumbnailFits(ImageSize size, const TImageLimits& limits) {
    return size.width <= limits.MaxThumb && size.height <= limits.MaxThumbH;
}

ImagePass runLargeImagePasses(ImageSize source, const TImageLimits& limits,
                              const MakePhotoAndThumbnail& makeBoth) {
    ImageSize current = source;
    ImagePass made;
    for (int pass = 0; pass < kMaxLargeImagePasses; ++pass) {
        // The tighter of the two limits wins. For 3000x4000 under 800x600 it is min(800/3000,
        // 600/4000) = 0.15, so the long side 4000 asks for a photo side of 600.
        const ImageRatio photoRatio = std::min(imageRatio(limits.MaxImagem, current.width),
                                               imageRatio(limits.MaxImagemH, current.height));
        const ImageRatio thumbRatio = std::min(imageRatio(limits.MaxThumb, current.width),
                                               imageRatio(limits.MaxThumbH, current.height));
        const int longSide = isLandscape(current) ? current.width : current.height;
        made = makeBoth(imageNearest(longSide * photoRatio), imageNearest(longSide * thumbRatio));
        if (photoFits(made.photo, limits) && thumbnailFits(made.thumbnail, limits)) break;
        if (made.photo == current) break;
        current = made.photo;
    }
    return made;
}

}  // namespace pelicarta
