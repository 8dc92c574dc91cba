#include "transfer/image/image_fast_jpeg.h"

#include <algorithm>

#include "transfer/image/image_prep_shared.h"
#include "transfer/image/image_size_plan.h"

namespace pelicarta {
namespace {

// The decoder's reduction is a plain average over each block, which lets
// fine detail (noise, fabric, foliage) fold into the reduced picture.
// Rescaling from at least four times the target keeps the photo as close to
// a sharp (Lanczos) reduction of the full decode as the full procedure's own
// photo (within 0.03 dB of PSNR); closer margins lose up to 0.04 dB (three
// times), 0.18 dB (twice) and 2 dB (the target's own size) on such detail,
// while smooth pictures gain at every margin.
constexpr int kOversampling = 4;

// A thumbnail at most half the photo's size on each side is rescaled from
// the photo rather than from the reduced decode: a tenth of the work (a
// 141-pixel thumbnail from a 2000-pixel decode costs as much as half its
// photo), and at least as close to a Lanczos reduction of the full decode as
// the full procedure's thumbnail. (From a full decode it came out up to
// 0.09 dB further, so the full procedure keeps its own.)
constexpr int kThumbnailFromPhoto = 2;

bool thumbnailFromPhoto(const ImagePass& plan) {
    return plan.photo.width >= kThumbnailFromPhoto * plan.thumbnail.width &&
           plan.photo.height >= kThumbnailFromPhoto * plan.thumbnail.height;
}

// The largest reduction that keeps every side at least kOversampling times
// the largest target on that side; 1 when none does.
int reductionFor(ImageSize source, const ImagePass& plan) {
    const int wantW = kOversampling * std::max(plan.photo.width, plan.thumbnail.width);
    const int wantH = kOversampling * std::max(plan.photo.height, plan.thumbnail.height);
    for (int reduction : {8, 4, 2}) {
        const ImageSize reduced = jpegReducedSize(source, reduction);
        if (reduced.width >= wantW && reduced.height >= wantH) return reduction;
    }
    return 1;
}

}  // namespace

bool prepareLargeJpegFromReducedDecode(ImageLibrary& library, const TImageLimits& limits,
                                       const std::string& source, ImageSize declared,
                                       const std::string& photoTarget,
                                       const std::string& thumbTarget, ImageOwnedBitmap& loaded) {
    if (photoFits(declared, limits)) return false;  // the fitting-image procedure
    const auto plan = planLargeImage(declared, limits);
    if (!plan) return false;
    const int reduction = reductionFor(declared, *plan);
    if (reduction == 1) return false;
    const bool fromPhoto = thumbnailFromPhoto(*plan);
    // Unusual colour goes the proven way.
    if (library.isCmykJpeg(source)) return false;

    // The decoder picks the largest reduction r with longer / hint >= r; this
    // hint gives exactly `reduction`. The longer side is the same turned or not.
    const int hint = std::max(declared.width, declared.height) / reduction;
    loaded.reset(library.load(ImageLibrary::kFormatJpeg, source,
                              ImageLibrary::kJpegExifRotate | ImageLibrary::jpegSizeHint(hint)));
    if (!loaded) throwUndecodable();
    // Turned upright on load: a tag left in place would turn it again. Done
    // before anything else, as the full procedure may go on with this bitmap.
    library.clearOrientation(loaded.get());
    const ImageSize decoded = loaded.size();
    const int depth = library.getBitsPerPixel(loaded.get());
    if (decoded != jpegReducedSize(declared, reduction) || (depth != 24 && depth != 8)) {
        if (decoded != declared) loaded.reset();
        return false;
    }

    ImageOwnedBitmap thumbnail(library);
    ImageOwnedBitmap photo(library);
    photo.reset(reducedOrThrow(library.rescale(loaded.get(), plan->photo.width, plan->photo.height,
                                               ImageLibrary::kFilterBilinear)));
    thumbnail.reset(reducedOrThrow(library.rescale(fromPhoto ? photo.get() : loaded.get(),
                                                   plan->thumbnail.width, plan->thumbnail.height,
                                                   ImageLibrary::kFilterBilinear)));
    savedOrThrow(
        library.save(ImageLibrary::kFormatJpeg, photo.get(), photoTarget, kJpegPhotoQuality));
    savedOrThrow(library.save(ImageLibrary::kFormatJpeg, thumbnail.get(), thumbTarget,
                              kJpegThumbnailQuality));
    loaded.reset();  // the source first, then the photo and the thumbnail
    return true;
}

}  // namespace pelicarta
