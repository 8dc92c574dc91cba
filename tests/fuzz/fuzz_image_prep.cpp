// The preparation of a photo file on the real FreeImage: the input is written
// to a file and prepared under one of four sets of limits (picked by the
// input's size, so that the file's bytes stay exactly the input). Errors of
// ours (pelicarta::Error) are the contract for bad files; anything else that
// escapes, and every sanitizer report in our code, is a finding.
//
// Sources that declare more than kMaxSourcePixels must be refused before any
// decoding. Sources between kMaxDecodedPixels and that guard are valid but
// too slow to decode thousands of times a second, so the target skips them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "platform/errors.h"
#include "platform/freeimage/freeimage_library.h"
#include "transfer/image/resize_image.h"

namespace {

constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 20;

struct Scratch {
    std::string dir;
    std::string source, photo, thumb;
    Scratch() {
        char name[] = "/tmp/pelicarta-fuzz-image-XXXXXX";
        FUZZ_CHECK(mkdtemp(name) != nullptr);
        dir = name;
        source = dir + "/source";
        photo = dir + "/photo";
        thumb = dir + "/thumb";
    }
    ~Scratch() {
        for (const auto* path : {&source, &photo, &thumb}) std::remove(path->c_str());
        std::remove(dir.c_str());
    }
};

constexpr pelicarta::TImageLimits kLimits[] = {
    {500, 141, 500, 141, 123},  // the defaults
    {32, 8, 24, 8, 123},        // small: most seeds are "large"
    {100, 141, 500, 141, 123},  // thumbnail above the photo: thumbnail by rescaling
    {1, 1, 1, 1, 123},          // the smallest sides
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    {
        std::ofstream out(scratch.source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::remove(scratch.photo.c_str());
    std::remove(scratch.thumb.c_str());

    pelicarta::FreeImageLibrary library;
    const int format = library.getFileType(scratch.source);
    bool refused = false;
    if (format == pelicarta::ImageLibrary::kFormatJpeg ||
        format == pelicarta::ImageLibrary::kFormatGif) {
        if (const auto declared = library.readDeclaredSize(format, scratch.source)) {
            const std::int64_t pixels = std::int64_t{declared->width} * declared->height;
            if (pixels > kMaxDecodedPixels && pixels <= pelicarta::kMaxSourcePixels) return 0;
            refused = pixels > pelicarta::kMaxSourcePixels;
        }
    }
    const auto& limits = kLimits[size % std::size(kLimits)];
    bool failed = false;
    try {
        pelicarta::ResizeImage(library, limits, scratch.source, scratch.photo, scratch.thumb);
    } catch (const pelicarta::Error&) {
        failed = true;
    }
    if (refused) FUZZ_CHECK(failed);
    return 0;
}
