#pragma once
// An ImageLibrary without pixels: bitmaps are sizes, every call is written to
// a log, thumbnails follow the library's own rounding and a JPEG size hint
// reduces as the library's decoder does, so that sizes come out as the real
// one's.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_library.h"

namespace pelicarta::test {

class RecordingImageLibrary : public ImageLibrary {
public:
    // What the files "contain".
    int fileType = kFormatJpeg;
    ImageSize fileSize{2000, 1500};
    int fileBitsPerPixel = 24;
    bool loadFails = false;
    std::optional<ImageSize> declaredSize;  // empty: the header cannot be read
    int failReductionNumber = 0;            // the n-th makeThumbnail/rescale/quantize returns null
    int thumbnailGrowth = 0;  // a faulty library: thumbnails this much over on each side
    bool honourSizeHint = true;
    bool cmyk = false;

    std::vector<std::string> calls;
    std::map<std::string, ImageSize> saved;  // target path -> size written

    int liveBitmaps() const { return static_cast<int>(live_.size()); }
    int badUnloads = 0;  // unloads of a bitmap that was not alive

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

private:
    struct Fake {
        ImageSize size;
        int bitsPerPixel;
    };
    ImageHandle make(ImageSize size, int bitsPerPixel);
    const Fake& at(ImageHandle bitmap) const;
    std::string name(ImageHandle bitmap) const;
    bool reductionFails();

    std::map<ImageHandle, Fake> live_;
    std::map<ImageHandle, int> numbers_;
    int nextNumber_ = 1;
    int reductions_ = 0;
};

}  // namespace pelicarta::test
