#pragma once
// One library bitmap, released when replaced and when its owner goes away,
// so that no path out of a preparation (errors included) leaks one.
#include "platform/image_library.h"

namespace pelicarta {

class ImageOwnedBitmap {
public:
    explicit ImageOwnedBitmap(ImageLibrary& library, ImageHandle bitmap = nullptr)
        : library_(library), bitmap_(bitmap) {}
    ~ImageOwnedBitmap() { reset(); }
    ImageOwnedBitmap(const ImageOwnedBitmap&) = delete;
    ImageOwnedBitmap& operator=(const ImageOwnedBitmap&) = delete;

    ImageHandle get() const { return bitmap_; }
    explicit operator bool() const { return bitmap_ != nullptr; }
    // Releases the bitmap held so far, then holds `bitmap`.
    void reset(ImageHandle bitmap = nullptr);
    ImageSize size() const;

private:
    ImageLibrary& library_;
    ImageHandle bitmap_;
};

}  // namespace pelicarta
