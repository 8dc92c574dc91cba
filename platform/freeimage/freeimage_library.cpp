#include "platform/freeimage/freeimage_library.h"

#include <FreeImage.h>

#include <cstdint>
#include <fstream>
#include <utility>

#include "platform/errors.h"
#include "platform/freeimage/exif_check.h"
#include "platform/freeimage/exif_orientation.h"
#include "platform/freeimage/gif_header.h"

namespace pelicarta {

static_assert(ImageLibrary::kFormatUnknown == FIF_UNKNOWN);
static_assert(ImageLibrary::kFormatJpeg == FIF_JPEG);
static_assert(ImageLibrary::kFormatGif == FIF_GIF);
static_assert(ImageLibrary::kFilterBilinear == FILTER_BILINEAR);
static_assert(ImageLibrary::kFilterBSpline == FILTER_BSPLINE);
static_assert(ImageLibrary::kLoadHeaderOnly == FIF_LOAD_NOPIXELS);
static_assert(ImageLibrary::kJpegExifRotate == JPEG_EXIFROTATE);

namespace {

FIBITMAP* fi(ImageHandle bitmap) { return reinterpret_cast<FIBITMAP*>(bitmap); }
ImageHandle handle(FIBITMAP* bitmap) { return reinterpret_cast<ImageHandle>(bitmap); }

// Exif orientation values 5 to 8 stand for a camera turned by a quarter.
bool turnsByQuarter(FIBITMAP* bitmap) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || tag == nullptr) return false;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1) return false;
    const auto value = *static_cast<const std::uint16_t*>(FreeImage_GetTagValue(tag));
    return value >= 5 && value <= 8;
}

void setOrientationTagUpright(FIBITMAP* bitmap) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || tag == nullptr) return;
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
    std::string raw(static_cast<const char*>(FreeImage_GetTagValue(tag)), FreeImage_GetTagLength(tag));
    if (!setExifOrientationUpright(raw)) return;
    FITAG* patched = FreeImage_CloneTag(tag);
    FreeImage_SetTagValue(patched, raw.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", patched);
    FreeImage_DeleteTag(patched);
}

// FreeImage's Exif reader follows a damaged block's counts and offsets past
// its end and crashes the program; such a file must never reach it.
bool hasDamagedExif(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in && !jpegExifIsSound(in);
}

}  // namespace

int FreeImageLibrary::getFileType(const std::string& path) {
    return FreeImage_GetFileType(path.c_str(), 0);
}

ImageHandle FreeImageLibrary::load(int format, const std::string& path, int flags) {
    if (format == kFormatJpeg && hasDamagedExif(path)) throw Error("Dados Exif danificados na imagem");
    return handle(FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(format), path.c_str(), flags));
}

int FreeImageLibrary::getWidth(ImageHandle bitmap) { return static_cast<int>(FreeImage_GetWidth(fi(bitmap))); }
int FreeImageLibrary::getHeight(ImageHandle bitmap) { return static_cast<int>(FreeImage_GetHeight(fi(bitmap))); }
int FreeImageLibrary::getBitsPerPixel(ImageHandle bitmap) { return static_cast<int>(FreeImage_GetBPP(fi(bitmap))); }

ImageHandle FreeImageLibrary::makeThumbnail(ImageHandle bitmap, int size, bool convert) {
    return handle(FreeImage_MakeThumbnail(fi(bitmap), size, convert ? TRUE : FALSE));
}

ImageHandle FreeImageLibrary::rescale(ImageHandle bitmap, int width, int height, int filter) {
    return handle(FreeImage_Rescale(fi(bitmap), width, height, static_cast<FREE_IMAGE_FILTER>(filter)));
}

ImageHandle FreeImageLibrary::quantizeTo8Bits(ImageHandle bitmap) {
    FIBITMAP* source = fi(bitmap);
    if (source == nullptr) return nullptr;
    if (FreeImage_GetBPP(source) == 24) return handle(FreeImage_ColorQuantize(source, FIQ_WUQUANT));
    // Wu's quantizer takes 24 bits only; other depths go through 24 bits.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(source);
    if (rgb == nullptr) return nullptr;
    FIBITMAP* quantized = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    FreeImage_Unload(rgb);
    return handle(quantized);
}

void FreeImageLibrary::clearOrientation(ImageHandle bitmap) {
    if (bitmap == nullptr) return;
    setOrientationTagUpright(fi(bitmap));
    setRawOrientationUpright(fi(bitmap));
}

bool FreeImageLibrary::save(int format, ImageHandle bitmap, const std::string& path, int flags) {
    if (bitmap == nullptr) return false;
    return FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(format), fi(bitmap), path.c_str(), flags) != FALSE;
}

void FreeImageLibrary::unload(ImageHandle bitmap) {
    if (bitmap != nullptr) FreeImage_Unload(fi(bitmap));
}

std::optional<ImageSize> FreeImageLibrary::readDeclaredSize(int format, const std::string& path) {
    if (format == kFormatGif) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return readGifDeclaredSize(in);
    }
    if (format == kFormatJpeg && hasDamagedExif(path)) return std::nullopt;
    FIBITMAP* header = FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(format), path.c_str(), FIF_LOAD_NOPIXELS);
    if (header == nullptr) return std::nullopt;
    ImageSize size{static_cast<int>(FreeImage_GetWidth(header)), static_cast<int>(FreeImage_GetHeight(header))};
    if (format == kFormatJpeg && turnsByQuarter(header)) std::swap(size.width, size.height);
    FreeImage_Unload(header);
    return size;
}

bool FreeImageLibrary::isCmykJpeg(const std::string& path) {
    if (hasDamagedExif(path)) return false;
    // Asked to keep CMYK, the decoder declares a 32-bit CMYK bitmap.
    FIBITMAP* header = FreeImage_Load(FIF_JPEG, path.c_str(), FIF_LOAD_NOPIXELS | JPEG_CMYK);
    if (header == nullptr) return false;
    const bool cmyk = FreeImage_GetColorType(header) == FIC_CMYK;
    FreeImage_Unload(header);
    return cmyk;
}

}  // namespace pelicarta
