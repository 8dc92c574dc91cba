#pragma once
// Sizes of the large-image procedure worked out from a JPEG's header alone,
// exactly as the path that decodes the whole photo gets them from the library.
#include <optional>

#include "platform/image_library.h"
#include "settings/config.h"
#include "transfer/image/image_size_rules.h"

namespace pelicarta {

// The library's thumbnail size (FreeImage_MakeThumbnail, 3.18): the longer
// side (the height of a square) becomes n and the other is
// (int)(side * (n / longer) + 0.5) in double precision, at least 1; an
// unscaled copy when both sides are below n. Empty when n is not positive.
std::optional<ImageSize> libraryThumbnailSize(ImageSize source, int n);

// The photo and thumbnail sizes the large-image procedure ends with for an
// upright source of this size. Empty when the library would fail to make one.
std::optional<ImagePass> planLargeImage(ImageSize source, const TImageLimits& limits);

// The size a JPEG decoder's reduction (1, 2, 4 or 8) gives (sides rounded up).
ImageSize jpegReducedSize(ImageSize stored, int reduction);

}  // namespace pelicarta
