/*
 * Prepares a photo and a thumbnail from one JPEG or GIF. The source's declared size is checked
 * against kMaxSourcePixels before any decode. A large JPEG may go through the reduced-decode
 * helper; otherwise the source is decoded whole. A source over the photo limits is made by
 * repeated thumbnail passes, and one within them is rescaled at its own size. Results live in
 * ImageOwnedBitmap objects whose reset releases the bitmap they held, and both files are saved in
 * the source's format.
 */
#include "transfer/image/resize_image.h"

#include <algorithm>

#include "transfer/image/image_fast_jpeg.h"
#include "transfer/image/image_owned_bitmap.h"
#include "transfer/image/image_prep_shared.h"
#include "transfer/image/image_size_rules.h"

namespace pelicarta {
namespace {

std::optional<ImageSize> refuseOversized(ImageLibrary& library, int format,
                                         const std::string& source) {
    const auto declared = library.readDeclaredSize(format, source);
    if (!declared) return declared;  // the load decides
    // The product is widened before multiplying: 70000 x 70000 is 4.9e9, past int32, while the
    // limit is 134217728. For example, 12000 x 12000 = 144000000 is refused.
    const std::int64_t pixels = std::int64_t{declared->width} * declared->height;
    if (pixels > kMaxSourcePixels)
        throw Error("Imagem grande demais: " + std::to_string(declared->width) + " x " +
                    std::to_string(declared->height) + " pixels (limite de " +
                    std::to_string(kMaxSourcePixels) + " pixels)");
    return declared;
}

struct Prepared {
    ImageOwnedBitmap& photo;
    ImageOwnedBitmap& thumbnail;
};

void makeLarge(ImageLibrary& library, const TImageLimits& limits, ImageHandle source,
               ImageSize size, Prepared out) {
    // The returned pass is not kept. The bitmaps left in out after the last pass are what gets
    // saved, and each reset releases the one it replaces.
    runLargeImagePasses(size, limits, [&](int photoSide, int thumbSide) {
        out.photo.reset(reducedOrThrow(library.makeThumbnail(source, photoSide, false)));
        out.thumbnail.reset(reducedOrThrow(library.makeThumbnail(source, thumbSide, true)));
        return ImagePass{out.photo.size(), out.thumbnail.size()};
    });
}

// The photo keeps the source's size: it is never enlarged, and a side that
// meets its limit exactly does not stretch the other one.
void makeFitting(ImageLibrary& library, const TImageLimits& limits, ImageHandle source,
                 ImageSize size, Prepared out) {
    const int photoWidth = size.width;
    const int photoHeight = size.height;
    out.photo.reset(reducedOrThrow(
        library.rescale(source, photoWidth, photoHeight, ImageLibrary::kFilterBSpline)));

    // Only when the thumbnail limit is above the photo limit is the
    // thumbnail rescaled: the source times the ratio of the two limits, both
    // sides alike.
    const bool byRescale = 1 > imageRatio(limits.MaxImagem, limits.MaxThumb);
    int thumbWidth = 0;
    int thumbHeight = 0;
    if (byRescale) {
        const ImageRatio thumbToPhoto = imageRatio(limits.MaxThumb, limits.MaxImagem);
        thumbWidth = imageNearest(photoWidth * thumbToPhoto);
        thumbHeight = imageNearest(photoHeight * thumbToPhoto);
        out.thumbnail.reset(reducedOrThrow(
            library.rescale(source, thumbWidth, thumbHeight, ImageLibrary::kFilterBSpline)));
    } else {
        out.thumbnail.reset(reducedOrThrow(library.makeThumbnail(source, limits.MaxThumb, true)));
    }

    const ImageSize rejected = out.thumbnail.size();
    if (thumbnailFits(rejected, limits)) return;
    const bool landscape = isLandscape(size);
    // In a landscape source the width stays the source's, and the height is the rescaled
    // thumbnail's height or, without rescale, the photo's. A portrait source mirrors this.
    const int refitWidth = landscape ? size.width : (byRescale ? thumbWidth : photoWidth);
    const int refitHeight = landscape ? (byRescale ? thumbHeight : photoHeight) : size.height;
    // Take a 300x400 source under thumbnail limits 160x120 without rescale: the ratio is
    // min(160/300, 120/400) = 0.3. A rejected thumbnail taller than wide selects refitSide 400, so
    // the retry asks for a side of 120.
    const ImageRatio refitRatio = std::min(imageRatio(limits.MaxThumb, refitWidth),
                                           imageRatio(limits.MaxThumbH, refitHeight));
    const int refitSide = rejected.width > rejected.height ? refitWidth : refitHeight;
    out.thumbnail.reset(
        reducedOrThrow(library.makeThumbnail(source, imageNearest(refitSide * refitRatio), true)));
}

// The library's rescaling turns a palettized bitmap into a 24-bit one, which
// its GIF writer refuses.
void reduceToGifColours(ImageLibrary& library, ImageOwnedBitmap& bitmap) {
    if (library.getBitsPerPixel(bitmap.get()) == 8) return;
    bitmap.reset(reducedOrThrow(library.quantizeTo8Bits(bitmap.get())));
}

void saveBoth(ImageLibrary& library, int format, Prepared made, const std::string& photoTarget,
              const std::string& thumbTarget) {
    if (format == ImageLibrary::kFormatGif) {
        reduceToGifColours(library, made.photo);
        reduceToGifColours(library, made.thumbnail);
        // GIF is saved with 0 as the quality argument, and JPEG uses the photo and thumbnail
        // qualities below. No other format reaches here, since resize returns early for anything
        // else.
        savedOrThrow(library.save(format, made.photo.get(), photoTarget, 0));
        savedOrThrow(library.save(format, made.thumbnail.get(), thumbTarget, 0));
        return;
    }
    savedOrThrow(library.save(format, made.photo.get(), photoTarget, kJpegPhotoQuality));
    savedOrThrow(library.save(format, made.thumbnail.get(), thumbTarget, kJpegThumbnailQuality));
}

// The full procedure on a decoded source; `bitmap` may already hold it.
void prepareFromFullDecode(ImageLibrary& library, const TImageLimits& limits, int format,
                           const std::string& source, const std::string& photoTarget,
                           const std::string& thumbTarget, ImageOwnedBitmap& bitmap) {
    const bool jpeg = format == ImageLibrary::kFormatJpeg;
    if (!bitmap) {
        bitmap.reset(library.load(format, source, jpeg ? ImageLibrary::kJpegExifRotate : 0));
        if (!bitmap) throwUndecodable();
        // Turned upright on load: a tag left in place would turn it again.
        if (jpeg) library.clearOrientation(bitmap.get());
    }
    // Declared in this order so that the source goes first, then the photo,
    // then the thumbnail.
    ImageOwnedBitmap thumbnail(library);
    ImageOwnedBitmap photo(library);
    const ImageSize size = bitmap.size();
    const Prepared made{photo, thumbnail};
    // Either side over its photo limit selects the pass procedure: 1024x768 under 800x600 is
    // large, while 800x600 itself is fitting.
    if (size.width > limits.MaxImagem || size.height > limits.MaxImagemH)
        makeLarge(library, limits, bitmap.get(), size, made);
    else
        makeFitting(library, limits, bitmap.get(), size, made);
    saveBoth(library, format, made, photoTarget, thumbTarget);
    bitmap.reset();
}

void resize(ImageLibrary& library, const TImageLimits& limits, const std::string& source,
            const std::string& photoTarget, const std::string& thumbTarget,
            bool fastWherePossible) {
    const int format = library.getFileType(source);
    if (format != ImageLibrary::kFormatJpeg && format != ImageLibrary::kFormatGif) return;
    // This runs before any decode, so an oversized source throws before a bitmap is allocated. An
    // unknown declared size passes here but keeps the fast path out.
    const auto declared = refuseOversized(library, format, source);
    ImageOwnedBitmap bitmap(library);
    // When the helper returns false, whatever it left in bitmap is reused by prepareFromFullDecode
    // instead of loading the file again.
    if (fastWherePossible && format == ImageLibrary::kFormatJpeg && declared &&
        prepareLargeJpegFromReducedDecode(library, limits, source, *declared, photoTarget,
                                          thumbTarget, bitmap))
        return;
    prepareFromFullDecode(library, limits, format, source, photoTarget, thumbTarget, bitmap);
}

}  // namespace

void ResizeImage(ImageLibrary& library, const TImageLimits& limits, const std::string& source,
                 const std::string& photoTarget, const std::string& thumbTarget) {
    resize(library, limits, source, photoTarget, thumbTarget, true);
}

void resizeImageFaithful(ImageLibrary& library, const TImageLimits& limits,
                         const std::string& source, const std::string& photoTarget,
                         const std::string& thumbTarget) {
    resize(library, limits, source, photoTarget, thumbTarget, false);
}

}  // namespace pelicarta
