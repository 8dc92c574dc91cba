#pragma once
// The size arithmetic of photo preparation: ratios in 80-bit extended
// precision, rounding to the nearest integer with halves to even, and the
// passes of the large-image procedure, shared by the path that decodes the
// whole photo and the one that plans sizes from the header alone.
#include <cstdint>
#include <functional>

#include "platform/image_library.h"
#include "settings/config.h"

namespace pelicarta {

using ImageRatio = long double;  // 80-bit extended on x86-64 g++

ImageRatio imageRatio(std::int32_t numerator, std::int32_t denominator);
// Nearest integer, halves to even; clamped to the range of int.
int imageNearest(ImageRatio value);

bool photoFits(ImageSize size, const TImageLimits& limits);
bool thumbnailFits(ImageSize size, const TImageLimits& limits);
inline bool isLandscape(ImageSize size) { return size.height < size.width; }

struct ImagePass {
    ImageSize photo;
    ImageSize thumbnail;
};

// The large-image procedure. Each pass asks `makeBoth` for a photo whose
// longer side is photoSide and a thumbnail whose longer side is thumbSide,
// both scaled from the source, and gets back their sizes. Passes repeat while
// either is over its limits, but stop when the photo came out at the size the
// pass started from (the next pass would repeat it) and after kMaxLargeImagePasses.
constexpr int kMaxLargeImagePasses = 8;
using MakePhotoAndThumbnail = std::function<ImagePass(int photoSide, int thumbSide)>;
ImagePass runLargeImagePasses(ImageSize source, const TImageLimits& limits,
                              const MakePhotoAndThumbnail& makeBoth);

}  // namespace pelicarta
