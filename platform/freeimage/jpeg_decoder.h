#pragma once
// The decode of an everyday JPEG (three colour components, no ICC profile)
// straight with libjpeg-turbo, the decoder FreeImage itself calls: the same
// bitmap FreeImage_LoadFromMemory(FIF_JPEG, ...) returns (pixels, resolution,
// the original-size comments of a reduced decode), in about three quarters of
// its time. The time saved is FreeImage's: the pass that swaps red and blue
// after the decode (the decoder writes FreeImage's order itself here), the
// copy of every other row its one-row reads cost the merged upsampler, and
// the feeding of the decoder through FreeImage's stream in small pieces.
//
// Taken: the gate's clean copy of a baseline or progressive JPEG of three
// components with no kept ICC profile or Adobe segment, loaded with no flag
// but a size hint (FreeImage's fast DCT and plain upsampling are what it then
// uses). Anything else, and any JPEG the decoder stops on, is left to
// FreeImage by the caller, which then fails or succeeds as it always did.
#include <FreeImage.h>

#include <string>

namespace pelicarta {

// The reduction FreeImage's loader picks for a size hint: the largest of 8, 4
// and 2 that the longer side divided by the hint reaches, else 1.
int jpegScaleForHint(int width, int height, int hint);

// nullptr when not taken, or when the decoder stops on an error.
FIBITMAP* decodeEverydayJpeg(const std::string& cleaned, int flags);

}  // namespace pelicarta
