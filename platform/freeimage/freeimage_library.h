#pragma once
// ImageLibrary on FreeImage 3.18 (Debian's build, JPEG decoding by libjpeg-turbo,
// which also decodes everyday JPEGs here without FreeImage's loader).
//
// FreeImage never reads a source file itself: every JPEG and GIF goes
// through its gate (jpeg_gate.h, gif_gate.h) and the clean copy is decoded
// from memory (by jpeg_decoder.h where it takes the JPEG, else by FreeImage),
// so FreeImage's metadata readers never see camera metadata. The
// gate's refusals are raised as Error by load; header questions
// (readDeclaredSize, isCmykJpeg) are answered by the gate alone. The Exif
// orientation is read by the gate and applied here as FreeImage would.
#include <cstdint>
#include <string>

#include "platform/freeimage/jpeg_gate.h"
#include "platform/image_library.h"

namespace pelicarta {

class FreeImageLibrary : public ImageLibrary {
public:
    // With exclusive saves (the worker's way), a file is written only where
    // none exists, never through a link, with owner-only rights; otherwise
    // FreeImage writes the path as it stands. Everyday JPEGs are decoded with
    // libjpeg-turbo directly (jpeg_decoder.h), the same bitmap as FreeImage's
    // in less time, unless `ownJpegDecoder` is false.
    explicit FreeImageLibrary(bool exclusiveSaves = false, bool ownJpegDecoder = true)
        : exclusiveSaves_(exclusiveSaves), ownJpegDecoder_(ownJpegDecoder) {}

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
    // The last JPEG gated, kept while the file is unchanged: one preparation
    // asks for its header and its pixels.
    const JpegGateResult& gatedJpeg(const std::string& path);
    bool exclusiveSaves_;
    bool ownJpegDecoder_;
    std::string cachedKey_;
    JpegGateResult cached_;
};

// Sources larger than this are refused before they are read.
constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t{256} << 20;

}  // namespace pelicarta
