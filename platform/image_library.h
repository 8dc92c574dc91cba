#pragma once
// The image codec and scaler, one call per library function the preparation
// of a photo uses, so that the preparation can be checked call by call.
//
// Contract: a bitmap is an opaque handle; every non-null handle returned by
// load, makeThumbnail, rescale or quantizeTo8Bits belongs to the caller until
// it is passed to unload. Null means the library could not do it. Paths are
// the OS's bytes, passed unchanged. Numbers (formats, filters, flags) are the
// library's own, so that a recording double shows exactly what was asked.
#include <optional>
#include <string>

namespace pelicarta {

struct ImageBitmap;  // never defined: each library casts its own bitmaps to it
using ImageHandle = ImageBitmap*;

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

class ImageLibrary {
public:
    static constexpr int kFormatUnknown = -1;
    static constexpr int kFormatJpeg = 2;
    static constexpr int kFormatGif = 25;
    static constexpr int kFilterBilinear = 2;
    static constexpr int kFilterBSpline = 3;

    // Load flags.
    static constexpr int kLoadHeaderOnly = 0x8000;  // no pixels (ignored by the GIF decoder)
    static constexpr int kJpegExifRotate = 0x0008;  // turn upright by the Exif orientation tag
    // JPEG load: the decoder may scale by 1/2, 1/4 or 1/8 as long as the
    // longer side stays at least `longerSide`; carried in the upper 16 bits.
    static constexpr int jpegSizeHint(int longerSide) { return longerSide << 16; }

    // JPEG save flags are the quality (1..100); 0 means the library's default.

    virtual ~ImageLibrary() = default;

    // The format recognised from the file's content; kFormatUnknown when none.
    virtual int getFileType(const std::string& path) = 0;
    virtual ImageHandle load(int format, const std::string& path, int flags) = 0;
    virtual int getWidth(ImageHandle bitmap) = 0;
    virtual int getHeight(ImageHandle bitmap) = 0;
    virtual int getBitsPerPixel(ImageHandle bitmap) = 0;
    // A new bitmap whose longer side is `size`, proportions kept (a copy when
    // both sides are already below `size`); filtering is the library's choice.
    virtual ImageHandle makeThumbnail(ImageHandle bitmap, int size, bool convert) = 0;
    virtual ImageHandle rescale(ImageHandle bitmap, int width, int height, int filter) = 0;
    // A new 8-bit palettized copy of a 24- or 32-bit bitmap (Wu's quantizer).
    virtual ImageHandle quantizeTo8Bits(ImageHandle bitmap) = 0;
    // Sets the Exif orientation carried by the bitmap (and copied into the
    // files saved from it and from bitmaps made of it) to "upright as stored".
    virtual void clearOrientation(ImageHandle bitmap) = 0;
    virtual bool save(int format, ImageHandle bitmap, const std::string& path, int flags) = 0;
    virtual void unload(ImageHandle bitmap) = 0;

    // The size a JPEG or GIF file declares for the bitmap a plain load would
    // decode (a JPEG's as turned upright by kJpegExifRotate), read without
    // decoding any pixel. Empty when the header cannot be read.
    virtual std::optional<ImageSize> readDeclaredSize(int format, const std::string& path) = 0;
    // Whether a JPEG's header declares CMYK (or YCCK) colour, which the
    // decoder turns into RGB after decoding. False when it cannot be read.
    virtual bool isCmykJpeg(const std::string& path) = 0;
};

}  // namespace pelicarta
