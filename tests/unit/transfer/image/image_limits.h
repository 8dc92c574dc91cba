#pragma once
// Size limits for a preparation, in the order the tests read them.
#include "settings/config.h"

namespace pelicarta::test {

inline TImageLimits limitsOf(int maxW, int maxH, int thumbW, int thumbH) {
    TImageLimits limits;
    limits.MaxImagem = maxW;
    limits.MaxImagemH = maxH;
    limits.MaxThumb = thumbW;
    limits.MaxThumbH = thumbH;
    return limits;
}

}  // namespace pelicarta::test
