/*
 * Puts FreeImage behind ImageLibrary's handle calls, decoding only JPEG and GIF. A JPEG file is
 * read whole, passed through passJpegGate and cached by the file's identity, so load,
 * readDeclaredSize and isCmykJpeg share one gated copy per file. Pixels come from the own decoder
 * when it is enabled, else from FreeImage on the cleaned bytes, and are then turned upright by the
 * gate's orientation. Eligible 24-bit bilinear reductions go to bilinearReduction. Saves may be
 * create-only, going through memory and an exclusive open.
 */
#include "platform/freeimage/freeimage_library.h"

#include <FreeImage.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/errors.h"
#include "platform/freeimage/bilinear_reduction.h"
#include "platform/freeimage/exif_orientation.h"
#include "platform/freeimage/gif_gate.h"
#include "platform/freeimage/gif_header.h"
#include "platform/freeimage/jpeg_decoder.h"

namespace pelicarta {

// These asserts let ImageLibrary's constants be cast straight to FreeImage's enums and flags, as
// load, rescale and save do.
static_assert(ImageLibrary::kFormatUnknown == FIF_UNKNOWN);
static_assert(ImageLibrary::kFormatJpeg == FIF_JPEG);
static_assert(ImageLibrary::kFormatGif == FIF_GIF);
static_assert(ImageLibrary::kFilterBilinear == FILTER_BILINEAR);
static_assert(ImageLibrary::kFilterBSpline == FILTER_BSPLINE);
static_assert(ImageLibrary::kLoadHeaderOnly == FIF_LOAD_NOPIXELS);
static_assert(ImageLibrary::kJpegExifRotate == JPEG_EXIFROTATE);

namespace {

// A handle is the FIBITMAP pointer itself, cast in each direction.
FIBITMAP* fi(ImageHandle bitmap) { return reinterpret_cast<FIBITMAP*>(bitmap); }
ImageHandle handle(FIBITMAP* bitmap) { return reinterpret_cast<ImageHandle>(bitmap); }

void setOrientationTagUpright(FIBITMAP* bitmap) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || tag == nullptr)
        return;
    // Only a single SHORT is changed; the original tag stays as it is, and a modified clone
    // replaces it under the same key.
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) != 1) return;
    FITAG* upright = FreeImage_CloneTag(tag);
    const std::uint16_t one = 1;
    FreeImage_SetTagValue(upright, &one);
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", upright);
    FreeImage_DeleteTag(upright);
}

// The JPEG writer copies the raw Exif block, so that is where it must change.
void setRawOrientationUpright(FIBITMAP* bitmap) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &tag) || tag == nullptr) return;
    // The raw block is copied into a string and patched there; when it holds no orientation entry,
    // nothing is replaced.
    std::string raw(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                    FreeImage_GetTagLength(tag));
    if (!setExifOrientationUpright(raw)) return;
    FITAG* patched = FreeImage_CloneTag(tag);
    // The patch writes in place, so the string keeps the tag's length and the clone takes it byte
    // for byte.
    FreeImage_SetTagValue(patched, raw.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", patched);
    FreeImage_DeleteTag(patched);
}

// Size check and read use one open descriptor, so the size fstat reports and the bytes read come
// from the same file. Throws Error when the file cannot be opened, stat'ed or read, or is larger
// than kMaxSourceFileBytes.
std::string readSource(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        throw Error("N\xE3o foi poss\xEDvel ler a imagem");
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSourceFileBytes) {
        ::close(fd);
        throw Error("Arquivo grande demais");
    }
    // Read in one go at its size (and on, should it have grown meanwhile).
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    // The buffer is one byte larger than the reported size, so a file that has not grown ends with
    // a read of 0 and no resize. For example, 100 bytes reported gives a buffer of 101.
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // A full buffer means the file grew; it doubles until a full buffer exceeds the limit,
            // and the read then stops with what it has.
            if (bytes.size() > kMaxSourceFileBytes) break;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw Error("N\xE3o foi poss\xEDvel ler a imagem");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Trims to what was actually read, which is less if the file shrank.
    bytes.resize(got);
    return bytes;
}

// The library only reads a memory stream opened on given bytes.
FIBITMAP* loadFromBytes(FREE_IMAGE_FORMAT format, const std::string& bytes, int flags) {
    // The stream reads the caller's bytes, which must outlive this call; it is closed once the
    // bitmap is decoded.
    FIMEMORY* memory = FreeImage_OpenMemory(
        reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size()));
    if (memory == nullptr) return nullptr;
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, flags);
    FreeImage_CloseMemory(memory);
    return bitmap;
}

// The old bitmap is freed whatever the rotation returned, so a failed rotation yields nullptr with
// nothing left to free.
FIBITMAP* replaced(FIBITMAP* old, FIBITMAP* turned) {
    FreeImage_Unload(old);
    return turned;
}

// What FreeImage's own Exif rotation does for each orientation value.
FIBITMAP* turnUpright(FIBITMAP* bitmap, int orientation) {
    // Orientations 2 and 4 flip in place; 3, 6 and 8 rotate into a new bitmap; 5 and 7 rotate and
    // then flip vertically. Any other value, 1 included, leaves the bitmap as it is.
    if (bitmap == nullptr) return nullptr;
    switch (orientation) {
    case 2:
        FreeImage_FlipHorizontal(bitmap);
        return bitmap;
    case 3:
        return replaced(bitmap, FreeImage_Rotate(bitmap, 180));
    case 4:
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 5:
        bitmap = replaced(bitmap, FreeImage_Rotate(bitmap, 90));
        if (bitmap != nullptr) FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 6:
        return replaced(bitmap, FreeImage_Rotate(bitmap, -90));
    case 7:
        bitmap = replaced(bitmap, FreeImage_Rotate(bitmap, -90));
        if (bitmap != nullptr) FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 8:
        return replaced(bitmap, FreeImage_Rotate(bitmap, 90));
    default:
        return bitmap;
    }
}

// Encodes into memory first, then creates the file with O_EXCL and O_NOFOLLOW, so an existing file
// or link at the path makes the save fail instead of being overwritten. The new file gets mode
// 0600.
bool saveExclusively(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const std::string& path,
                     int flags) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (memory == nullptr) return false;
    BYTE* data = nullptr;
    DWORD size = 0;
    bool written = FreeImage_SaveToMemory(format, bitmap, memory, flags) &&
                   FreeImage_AcquireMemory(memory, &data, &size);
    if (written) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        written = fd >= 0;
        // A write of 0 bytes counts as failure; an interrupted write is retried.
        for (DWORD sent = 0; written && sent < size;) {
            const ssize_t n = ::write(fd, data + sent, size - sent);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) sent += static_cast<DWORD>(n);
        }
        if (fd >= 0 && ::close(fd) != 0) written = false;
        // The descriptor exists only if this call created the file, so only that file is removed
        // after a partial write or a failed close.
        if (!written && fd >= 0) ::unlink(path.c_str());
    }
    FreeImage_CloseMemory(memory);
    return written;
}

// The JPEG cache key is the path, inode, size and modification time to the nanosecond, e.g.
// "a.jpg\n42 1000 5.0". It is empty when stat fails.
std::string fileKey(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return path + '\n' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

int FreeImageLibrary::getFileType(const std::string& path) {
    return FreeImage_GetFileType(path.c_str(), 0);
}

const JpegGateResult& FreeImageLibrary::gatedJpeg(const std::string& path) {
    const std::string key = fileKey(path);
    // An empty key never matches, so a file that cannot be stat'ed is read and gated on every
    // call.
    if (key.empty() || key != cachedKey_) {
        // Cleared before the read, so a throw from readSource or passJpegGate leaves no key
        // matching the older cached_.
        cachedKey_.clear();
        cached_ = passJpegGate(readSource(path));
        cachedKey_ = key;
    }
    return cached_;
}

ImageHandle FreeImageLibrary::load(int format, const std::string& path, int flags) {
    if (format == kFormatJpeg) {
        const JpegGateResult& gated = gatedJpeg(path);
        // Neither decoder rotates; the gate's orientation is applied once below, and not for
        // header-only loads, which have no pixels to turn.
        const int decodeFlags = flags & ~JPEG_EXIFROTATE;
        FIBITMAP* bitmap =
            ownJpegDecoder_ ? decodeEverydayJpeg(gated.cleaned, decodeFlags) : nullptr;
        // FreeImage also decodes when the own decoder is disabled or returns nullptr.
        if (bitmap == nullptr) bitmap = loadFromBytes(FIF_JPEG, gated.cleaned, decodeFlags);
        if ((flags & JPEG_EXIFROTATE) != 0 && (flags & FIF_LOAD_NOPIXELS) == 0)
            bitmap = turnUpright(bitmap, gated.orientation);
        return handle(bitmap);
    }
    if (format == kFormatGif) {
        // GIF bytes are read and cleaned on every load, without a cache.
        std::string cleaned = passGifGate(readSource(path));
        return handle(loadFromBytes(FIF_GIF, cleaned, flags));
    }
    return nullptr;  // no other format is ever decoded
}

int FreeImageLibrary::getWidth(ImageHandle bitmap) {
    return static_cast<int>(FreeImage_GetWidth(fi(bitmap)));
}
int FreeImageLibrary::getHeight(ImageHandle bitmap) {
    return static_cast<int>(FreeImage_GetHeight(fi(bitmap)));
}
int FreeImageLibrary::getBitsPerPixel(ImageHandle bitmap) {
    return static_cast<int>(FreeImage_GetBPP(fi(bitmap)));
}

ImageHandle FreeImageLibrary::makeThumbnail(ImageHandle bitmap, int size, bool convert) {
    // FreeImage_MakeThumbnail is a bilinear rescale to these sizes; where it
    // is a reduction of 24 bits, the same bytes come from the faster one.
    FIBITMAP* source = fi(bitmap);
    if (source != nullptr && size > 0 && FreeImage_HasPixels(source)) {
        const int width = static_cast<int>(FreeImage_GetWidth(source));
        const int height = static_cast<int>(FreeImage_GetHeight(source));
        // The longer side becomes `size` and the other is scaled and rounded, at least 1. For
        // example, 4000x3000 at 200 gives 200 by int(150+0.5)=150. A square or taller image scales
        // its width instead.
        int thumbWidth = size;
        int thumbHeight = size;
        if (width > height)
            thumbHeight = std::max(1, int(height * (double(size) / double(width)) + 0.5));
        else
            thumbWidth = std::max(1, int(width * (double(size) / double(height)) + 0.5));
        // Other cases, such as a source smaller than `size` on both sides or one that is not
        // 24-bit, go to FreeImage_MakeThumbnail.
        if ((width >= size || height >= size) &&
            takesBilinearReduction(source, thumbWidth, thumbHeight, FILTER_BILINEAR))
            return handle(bilinearReduction(source, thumbWidth, thumbHeight));
    }
    return handle(FreeImage_MakeThumbnail(source, size, convert ? TRUE : FALSE));
}

ImageHandle FreeImageLibrary::rescale(ImageHandle bitmap, int width, int height, int filter) {
    const auto freeImageFilter = static_cast<FREE_IMAGE_FILTER>(filter);
    // The reductions of every JPEG photo and thumbnail: the same bytes as
    // FreeImage_Rescale, in less time.
    if (takesBilinearReduction(fi(bitmap), width, height, freeImageFilter))
        return handle(bilinearReduction(fi(bitmap), width, height));
    return handle(FreeImage_Rescale(fi(bitmap), width, height, freeImageFilter));
}

ImageHandle FreeImageLibrary::quantizeTo8Bits(ImageHandle bitmap) {
    FIBITMAP* source = fi(bitmap);
    if (source == nullptr) return nullptr;
    if (FreeImage_GetBPP(source) == 24) return handle(FreeImage_ColorQuantize(source, FIQ_WUQUANT));
    // Wu's quantizer takes 24 bits only; other depths go through 24 bits.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(source);
    if (rgb == nullptr) return nullptr;
    // The 24-bit copy is freed once it is quantized; the caller gets only the new 8-bit bitmap.
    FIBITMAP* quantized = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    FreeImage_Unload(rgb);
    return handle(quantized);
}

void FreeImageLibrary::clearOrientation(ImageHandle bitmap) {
    if (bitmap == nullptr) return;
    // Both copies change: the parsed tag in the bitmap's metadata and the raw Exif block that the
    // JPEG writer copies.
    setOrientationTagUpright(fi(bitmap));
    setRawOrientationUpright(fi(bitmap));
}

bool FreeImageLibrary::save(int format, ImageHandle bitmap, const std::string& path, int flags) {
    if (bitmap == nullptr) return false;
    // Create-only saves never replace an existing file; otherwise FreeImage_Save writes to the
    // path directly.
    if (exclusiveSaves_)
        return saveExclusively(static_cast<FREE_IMAGE_FORMAT>(format), fi(bitmap), path, flags);
    return FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(format), fi(bitmap), path.c_str(),
                          flags) != FALSE;
}

void FreeImageLibrary::unload(ImageHandle bitmap) {
    if (bitmap != nullptr) FreeImage_Unload(fi(bitmap));
}

std::optional<ImageSize> FreeImageLibrary::readDeclaredSize(int format, const std::string& path) {
    if (format == kFormatGif) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        // A GIF's size comes from its header alone, read through a stream of its own.
        return readGifDeclaredSize(in);
    }
    if (format != kFormatJpeg) return std::nullopt;
    try {
        const JpegGateResult& gated = gatedJpeg(path);
        ImageSize size{gated.width, gated.height};
        // Orientations 5 to 8 include a quarter turn, so the size matches the upright bitmap; e.g.
        // 4000x3000 with orientation 6 becomes 3000x4000.
        if (gated.orientation >= 5) std::swap(size.width, size.height);
        return size;
    } catch (const Error&) {
        return std::nullopt;  // the load raises the refusal
    }
}

bool FreeImageLibrary::isCmykJpeg(const std::string& path) {
    // Four components are CMYK or YCCK: the decoder turns both into RGB.
    try {
        // A file the gate refuses, or one that cannot be read, is reported as not CMYK; the
        // refusal surfaces when it is loaded.
        return gatedJpeg(path).components == 4;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace pelicarta
