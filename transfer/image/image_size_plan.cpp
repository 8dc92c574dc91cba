/*
 * Works out large-image sizes without decoding. libraryThumbnailSize repeats the library's sizing,
 * planLargeImage runs it through the passes, and jpegReducedSize gives a decoder's reduced size.
 */
#include "transfer/image/image_size_plan.h"

#include <algorithm>

namespace pelicarta {

std::optional<ImageSize> libraryThumbnailSize(ImageSize source, int n) {
    if (n <= 0 || source.width <= 0 || source.height <= 0) return std::nullopt;
    if (source.width < n && source.height < n) return source;
    if (source.width > source.height) {
        const double ratio = static_cast<double>(n) / static_cast<double>(source.width);
        // For example, 4000x3000 with n 800 gives a ratio of 0.2 and a height of 600.5, truncated
        // to 600, so the result is 800x600.
        return ImageSize{n, std::max(1, static_cast<int>(source.height * ratio + 0.5))};
    }
    const double ratio = static_cast<double>(n) / static_cast<double>(source.height);
    return ImageSize{std::max(1, static_cast<int>(source.width * ratio + 0.5)), n};
}

std::optional<ImagePass> planLargeImage(ImageSize source, const TImageLimits& limits) {
    bool failed = false;
    const ImagePass made = runLargeImagePasses(source, limits, [&](int photoSide, int thumbSide) {
        const auto photo = libraryThumbnailSize(source, photoSide);
        const auto thumbnail = libraryThumbnailSize(source, thumbSide);
        if (!photo || !thumbnail) {
            failed = true;
            return ImagePass{};  // fits nothing: the passes end at once
        }
        return ImagePass{*photo, *thumbnail};
    });
    // One failed side size empties the whole plan, whatever the passes returned.
    if (failed) return std::nullopt;
    return made;
}

// Rounded up: 3001 pixels reduced by 8 give (3001 + 7) / 8 = 376.
ImageSize jpegReducedSize(ImageSize stored, int reduction) {
    return {(stored.width + reduction - 1) / reduction,
            (stored.height + reduction - 1) / reduction};
}

}  // namespace pelicarta
