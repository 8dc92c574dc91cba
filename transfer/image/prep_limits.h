#pragma once
// A job's limits from the settings' TImageLimits, and back for ResizeImage.
#include "platform/photo_preparer.h"
#include "settings/config.h"

namespace pelicarta {

inline PrepLimits prepLimits(const TImageLimits& limits) {
    return {limits.MaxImagem, limits.MaxImagemH, limits.MaxThumb, limits.MaxThumbH};
}

inline TImageLimits imageLimits(const PrepLimits& limits) {
    TImageLimits out;
    out.MaxImagem = limits.photoWidth;
    out.MaxImagemH = limits.photoHeight;
    out.MaxThumb = limits.thumbWidth;
    out.MaxThumbH = limits.thumbHeight;
    return out;
}

}  // namespace pelicarta
