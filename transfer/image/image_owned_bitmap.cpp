/*
 * Owns one library bitmap: reset unloads the held one, if any, before taking the next, and size
 * asks the library for its sides.
 */
#include "transfer/image/image_owned_bitmap.h"

namespace pelicarta {

void ImageOwnedBitmap::reset(ImageHandle bitmap) {
    if (bitmap_ != nullptr) library_.unload(bitmap_);
    bitmap_ = bitmap;
}

ImageSize ImageOwnedBitmap::size() const {
    return {library_.getWidth(bitmap_), library_.getHeight(bitmap_)};
}

}  // namespace pelicarta
