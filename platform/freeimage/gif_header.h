#pragma once
// The sizes a GIF file declares, read from its header and its first image
// descriptor. FreeImage decodes a GIF's pixels even when asked for the header
// only, so a size guard has to read them itself.
#include <istream>
#include <optional>

#include "platform/image_library.h"

namespace pelicarta {

// Each side is the larger of the logical screen's and the first frame's (the
// frame is what a plain load decodes; the screen is what playback allocates).
// Empty when the stream is not a GIF or ends inside the logical screen
// descriptor; the screen alone when no frame follows.
std::optional<ImageSize> readGifDeclaredSize(std::istream& in);

}  // namespace pelicarta
