#pragma once
// ImageLibrary on FreeImage 3.18 (Debian's build, JPEG decoding by libjpeg-turbo).
//
// A JPEG whose Exif block does not hold what it declares would crash
// FreeImage's Exif reader, so it never reaches FreeImage: readDeclaredSize
// finds no size, isCmykJpeg answers false and load raises Error
// ("Dados Exif danificados na imagem"), which is what the user sees.
#include "platform/image_library.h"

namespace pelicarta {

class FreeImageLibrary : public ImageLibrary {
public:
    int getFileType(const std::string& path) override;
    ImageHandle load(int format, const std::string& path, int flags) override;
    int getWidth(ImageHandle bitmap) override;
    int getHeight(ImageHandle bitmap) override;
    int getBitsPerPixel(ImageHandle bitmap) override;
    ImageHandle makeThumbnail(ImageHandle bitmap, int size, bool convert) override;
    ImageHandle rescale(ImageHandle bitmap, int width, int height, int filter) override;
    ImageHandle quantizeTo8Bits(ImageHandle bitmap) override;
    void clearOrientation(ImageHandle bitmap) override;
    bool save(int format, ImageHandle bitmap, const std::string& path, int flags) override;
    void unload(ImageHandle bitmap) override;
    std::optional<ImageSize> readDeclaredSize(int format, const std::string& path) override;
    bool isCmykJpeg(const std::string& path) override;
};

}  // namespace pelicarta
