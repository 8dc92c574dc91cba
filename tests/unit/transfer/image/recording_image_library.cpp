/*
 * A fake image library that keeps no pixels: each bitmap is a one-byte heap allocation used as a
 * handle, mapped in live_ to a size and bit depth and in numbers_ to a creation number, and each
 * call is appended to `calls` as text with handles written as "#n". load derives the decoded size
 * from fileSize and the size hint carried in the upper bits of its flags. makeThumbnail, rescale
 * and quantizeTo8Bits share one counter, so the failReductionNumber-th of them returns null.
 * unload frees the handle, and a handle that is not alive only raises badUnloads.
 */
#include "tests/unit/transfer/image/recording_image_library.h"

#include <algorithm>
#include <stdexcept>

#include "transfer/image/image_size_plan.h"

namespace pelicarta::test {
namespace {

// The reduction FreeImage's JPEG loader chooses for a size hint: the largest
// of 8, 4 and 2 that still leaves the longer side at least the hint.
int jpegReductionForHint(ImageSize stored, int hint) {
    // A zero or negative hint, which includes flags with nothing above bit 15, means the full
    // size.
    if (hint <= 0) return 1;
    // The larger ratio is the longer side over the hint. For example, 2000x1500 with hint 500
    // gives scale 4, so reduction 4, and hint 141 gives about 14.2, so reduction 8.
    const double scale = std::max(static_cast<double>(stored.width) / hint,
                                  static_cast<double>(stored.height) / hint);
    // The loop tries the largest reduction first, so the first that fits wins; a scale of 3 gives
    // 2.
    for (int reduction : {8, 4, 2})
        if (scale >= reduction) return reduction;
    return 1;
}

}  // namespace

// A fresh allocation gives each bitmap a distinct non-null address. Numbers follow creation order,
// so the first loaded bitmap logs as #1.
ImageHandle RecordingImageLibrary::make(ImageSize size, int bitsPerPixel) {
    auto* handle = reinterpret_cast<ImageHandle>(new char);
    live_[handle] = {size, bitsPerPixel};
    numbers_[handle] = nextNumber_++;
    return handle;
}

// Any handle that was never made or is already unloaded throws, so using a released bitmap fails
// the test.
const RecordingImageLibrary::Fake& RecordingImageLibrary::at(ImageHandle bitmap) const {
    const auto found = live_.find(bitmap);
    if (found == live_.end()) throw std::logic_error("bitmap not alive");
    return found->second;
}

// Handles that were never made, nullptr among them, log as "null". Entries in numbers_ are not
// erased on unload, so an unloaded bitmap keeps its number in later log lines.
std::string RecordingImageLibrary::name(ImageHandle bitmap) const {
    const auto found = numbers_.find(bitmap);
    return found == numbers_.end() ? "null" : "#" + std::to_string(found->second);
}

// The counter is pre-incremented from 0, so the default failReductionNumber of 0 never matches and
// no reduction fails.
bool RecordingImageLibrary::reductionFails() { return ++reductions_ == failReductionNumber; }

int RecordingImageLibrary::getFileType(const std::string& path) {
    calls.push_back("getFileType(" + path + ")");
    return fileType;
}

ImageHandle RecordingImageLibrary::load(int format, const std::string& path, int flags) {
    calls.push_back("load(" + std::to_string(format) + "," + path + "," + std::to_string(flags) +
                    ")");
    // A failed load creates no bitmap, so nothing has to be unloaded afterwards.
    if (loadFails) return nullptr;
    const int hint = flags >> 16;
    const int reduction = honourSizeHint ? jpegReductionForHint(fileSize, hint) : 1;
    return make(jpegReducedSize(fileSize, reduction), fileBitsPerPixel);
}

int RecordingImageLibrary::getWidth(ImageHandle bitmap) { return at(bitmap).size.width; }
int RecordingImageLibrary::getHeight(ImageHandle bitmap) { return at(bitmap).size.height; }
int RecordingImageLibrary::getBitsPerPixel(ImageHandle bitmap) { return at(bitmap).bitsPerPixel; }

ImageHandle RecordingImageLibrary::makeThumbnail(ImageHandle bitmap, int size, bool convert) {
    std::string call = "makeThumbnail(" + name(bitmap) + "," + std::to_string(size) + "," +
                       (convert ? "true" : "false") + ")";
    // The source is looked up before the failure check, so a dead handle throws even on the call
    // chosen to fail.
    const Fake source = at(bitmap);
    // reductionFails() is evaluated first, so a call with size <= 0 still uses up a reduction
    // number.
    if (reductionFails() || size <= 0) {
        calls.push_back(call + "=null");
        return nullptr;
    }
    ImageSize made = *libraryThumbnailSize(source.size, size);
    // The result counts as a copy when the thumbnail keeps the source size and both sides are
    // under the limit. The copy keeps the source depth, while every other thumbnail is 24-bit; a
    // 100x80 8-bit source at size 141 stays 8-bit.
    const bool copy = made == source.size && source.size.width < size && source.size.height < size;
    // The growth is added after the copy test, so a growing library still keeps a copy's bit
    // depth.
    made.width += thumbnailGrowth;
    made.height += thumbnailGrowth;
    const ImageHandle result = make(made, copy ? source.bitsPerPixel : 24);
    calls.push_back(call + "=" + name(result));
    return result;
}

ImageHandle RecordingImageLibrary::rescale(ImageHandle bitmap, int width, int height, int filter) {
    std::string call = "rescale(" + name(bitmap) + "," + std::to_string(width) + "," +
                       std::to_string(height) + "," + std::to_string(filter) + ")";
    // The result is unused; the call only makes a dead handle throw.
    at(bitmap);
    if (reductionFails() || width <= 0 || height <= 0) {
        calls.push_back(call + "=null");
        return nullptr;
    }
    const ImageHandle result = make({width, height}, 24);
    calls.push_back(call + "=" + name(result));
    return result;
}

ImageHandle RecordingImageLibrary::quantizeTo8Bits(ImageHandle bitmap) {
    std::string call = "quantizeTo8Bits(" + name(bitmap) + ")";
    const Fake source = at(bitmap);
    if (reductionFails()) {
        calls.push_back(call + "=null");
        return nullptr;
    }
    const ImageHandle result = make(source.size, 8);
    calls.push_back(call + "=" + name(result));
    return result;
}

void RecordingImageLibrary::clearOrientation(ImageHandle bitmap) {
    // The liveness check comes before the log line, so a dead handle throws and leaves no entry.
    at(bitmap);
    calls.push_back("clearOrientation(" + name(bitmap) + ")");
}

bool RecordingImageLibrary::save(int format, ImageHandle bitmap, const std::string& path,
                                 int flags) {
    // The call is logged before the liveness check, so even a save that throws appears in `calls`.
    calls.push_back("save(" + std::to_string(format) + "," + name(bitmap) + "," + path + "," +
                    std::to_string(flags) + ")");
    const Fake& fake = at(bitmap);
    if (format == kFormatGif && fake.bitsPerPixel != 8) return false;  // as the real GIF writer
    // A second save to the same path overwrites the recorded size.
    saved[path] = fake.size;
    return true;
}

void RecordingImageLibrary::unload(ImageHandle bitmap) {
    calls.push_back("unload(" + name(bitmap) + ")");
    // erase returns 0 for a handle that is not live, so a double unload is counted and never
    // deletes twice.
    if (live_.erase(bitmap) != 1) {
        ++badUnloads;
        return;
    }
    delete reinterpret_cast<char*>(bitmap);
}

std::optional<ImageSize> RecordingImageLibrary::readDeclaredSize(int format,
                                                                 const std::string& path) {
    calls.push_back("readDeclaredSize(" + std::to_string(format) + "," + path + ")");
    return declaredSize;
}

bool RecordingImageLibrary::isCmykJpeg(const std::string& path) {
    calls.push_back("isCmykJpeg(" + path + ")");
    return cmyk;
}

}  // namespace pelicarta::test
