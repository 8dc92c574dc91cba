#pragma once
// What both ways of preparing a photo share: save qualities and failures.
#include "platform/errors.h"
#include "platform/image_library.h"

namespace pelicarta {

constexpr int kJpegPhotoQuality = 80;
constexpr int kJpegThumbnailQuality = 85;

[[noreturn]] inline void throwUndecodable() { throw Error("N\xE3o foi poss\xEDvel ler a imagem"); }

// A scaled bitmap the library could not make (a limit of 0, no memory).
inline ImageHandle reducedOrThrow(ImageHandle bitmap) {
    if (bitmap == nullptr) throw Error("N\xE3o foi poss\xEDvel reduzir a imagem");
    return bitmap;
}

// A prepared file that could not be written is an error of the entry: no
// other file may ever be sent in its place.
inline void savedOrThrow(bool saved) {
    if (!saved) throw Error("N\xE3o foi poss\xEDvel gravar a foto preparada");
}

}  // namespace pelicarta
