#pragma once
// The fast way to prepare a large JPEG: its header gives the full size, from
// which every target size is worked out as the full decode would give it;
// the decoder then reduces by 2, 4 or 8 while decoding, keeping at least
// four times the largest target on each side, and the photo and the thumbnail
// are rescaled from that to exactly those sizes. CMYK sources, and decodes
// that do not come out at the reduced size in 24-bit RGB or 8-bit grey, are
// left to the full procedure.
#include <string>

#include "platform/image_library.h"
#include "settings/config.h"
#include "transfer/image/image_owned_bitmap.h"

namespace pelicarta {

// `declared` is the source's upright size from its header. Returns true when
// both files were saved (as far as the library's saves go). Returns false
// when the source is not for this path: then `loaded` is either empty or
// holds the full-size upright source, decoded because the decoder did not
// reduce, for the full procedure to go on with. Raises Error as ResizeImage.
bool prepareLargeJpegFromReducedDecode(ImageLibrary& library, const TImageLimits& limits,
                                       const std::string& source, ImageSize declared,
                                       const std::string& photoTarget,
                                       const std::string& thumbTarget, ImageOwnedBitmap& loaded);

}  // namespace pelicarta
