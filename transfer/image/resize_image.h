#pragma once
// Preparation of one queued photo: the photo and the thumbnail that the
// upload run sends, written beside each other in the format of the source.
//
// Contract: a source that the library does not recognise by its content as
// JPEG or GIF writes nothing and raises nothing (the run then fails on the
// missing file). A recognised source that declares more than
// kMaxSourcePixels, that decodes to no bitmap, or whose reduction fails
// raises Error, and so does a save that fails.
// Every bitmap is released on every path.
#include <cstdint>
#include <string>

#include "platform/image_library.h"
#include "settings/config.h"

namespace pelicarta {

// A decoded 24-bit bitmap of this many pixels takes 384 MiB; the largest
// camera sensors (about 100 megapixels) stay below it.
constexpr std::int64_t kMaxSourcePixels = std::int64_t{128} * 1024 * 1024;

// A large JPEG is decoded at a reduced size where the decoder can (sizes and
// look as from the full decode); everything else as resizeImageFaithful.
void ResizeImage(ImageLibrary& library, const TImageLimits& limits, const std::string& source,
                 const std::string& photoTarget, const std::string& thumbTarget);

// The reference: every source decoded at full size, every size taken from
// the library's bitmaps.
void resizeImageFaithful(ImageLibrary& library, const TImageLimits& limits,
                         const std::string& source, const std::string& photoTarget,
                         const std::string& thumbTarget);

}  // namespace pelicarta
