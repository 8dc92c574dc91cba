#include "platform/freeimage/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace pelicarta {
namespace {

// FreeImage's FIF_LOAD_NOPIXELS, JPEG_FAST/ACCURATE, JPEG_CMYK, JPEG_GREYSCALE
// and JPEG_EXIFROTATE all live in the low 16 bits; the hint is above them.
constexpr int kFlagBits = 0xFFFF;

unsigned byteAt(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Only a JFIF APP0 before the first scan: FreeImage makes metadata or an ICC
// profile of every other APPn and of comments, and an Adobe segment may turn
// the colours. The gate's copy is well formed; a surprise just declines.
bool onlyPlainSegments(const std::string& s) {
    if (s.size() < 4 || byteAt(s, 0) != 0xFF || byteAt(s, 1) != 0xD8) return false;
    std::size_t at = 2;
    while (at + 4 <= s.size() && byteAt(s, at) == 0xFF) {
        const unsigned marker = byteAt(s, at + 1);
        if (marker == 0xDA) return true;  // the first scan
        if ((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE) return false;
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) return false;
        const std::size_t length = byteAt(s, at + 2) << 8 | byteAt(s, at + 3);
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

struct ErrorJump {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void stop(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Warnings (corrupt data, a file cut short) do not stop the decode, as in
// FreeImage; nothing is printed.
void quiet(j_common_ptr) {}

// What FreeImage's loader records of a reduced decode, in the same words.
void storeOriginalSize(FIBITMAP* bitmap, unsigned width, unsigned height) {
    const auto store = [bitmap](const char* key, unsigned value) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        const DWORD length = static_cast<DWORD>(std::strlen(text) + 1);
        FITAG* tag = FreeImage_CreateTag();
        if (tag == nullptr) return;
        FreeImage_SetTagKey(tag, key);
        FreeImage_SetTagLength(tag, length);
        FreeImage_SetTagCount(tag, length);
        FreeImage_SetTagType(tag, FIDT_ASCII);
        FreeImage_SetTagValue(tag, text);
        FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, FreeImage_GetTagKey(tag), tag);
        FreeImage_DeleteTag(tag);
    };
    store("OriginalJPEGWidth", width);
    store("OriginalJPEGHeight", height);
}

void storeResolution(FIBITMAP* bitmap, const jpeg_decompress_struct& info) {
    if (info.density_unit == 1) {  // dots per inch
        FreeImage_SetDotsPerMeterX(
            bitmap, static_cast<unsigned>(static_cast<float>(info.X_density) / 0.0254000 + 0.5));
        FreeImage_SetDotsPerMeterY(
            bitmap, static_cast<unsigned>(static_cast<float>(info.Y_density) / 0.0254000 + 0.5));
    } else if (info.density_unit == 2) {  // dots per centimetre
        FreeImage_SetDotsPerMeterX(bitmap, static_cast<unsigned>(info.X_density * 100));
        FreeImage_SetDotsPerMeterY(bitmap, static_cast<unsigned>(info.Y_density * 100));
    }
}

// Kept apart from the setjmp so that nothing with a destructor lives across it.
FIBITMAP* decode(jpeg_decompress_struct& info, ErrorJump& errors, const std::string& cleaned,
                 int hint) {
    FIBITMAP* volatile bitmap = nullptr;
    if (setjmp(errors.jump) != 0) {
        if (bitmap != nullptr) FreeImage_Unload(bitmap);
        return nullptr;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(cleaned.data()),
                 static_cast<unsigned long>(cleaned.size()));
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 3 ||
        (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
        return nullptr;
    const int scale = jpegScaleForHint(static_cast<int>(info.image_width),
                                       static_cast<int>(info.image_height), hint);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);
    // FreeImage's choice whenever JPEG_ACCURATE is not asked for.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    // FreeImage's order, written by the decoder's colour conversion itself.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return nullptr;
    const unsigned width = info.output_width;
    const unsigned height = info.output_height;
    bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24,
                                FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (bitmap == nullptr) {
        jpeg_abort_decompress(&info);
        return nullptr;
    }
    if (scale != 1) storeOriginalSize(bitmap, info.image_width, info.image_height);
    storeResolution(bitmap, info);
    // Several rows per call: the merged upsampler then writes both of its
    // rows in place instead of copying one from a spare row.
    constexpr unsigned kRowsPerRead = 16;
    JSAMPROW rows[kRowsPerRead];
    while (info.output_scanline < height) {
        const unsigned first = info.output_scanline;
        const unsigned count = height - first < kRowsPerRead ? height - first : kRowsPerRead;
        // The bitmap is stored bottom up.
        for (unsigned i = 0; i < count; ++i)
            rows[i] = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - (first + i)));
        if (jpeg_read_scanlines(&info, rows, count) == 0) break;
    }
    jpeg_finish_decompress(&info);
    FIBITMAP* done = bitmap;
    bitmap = nullptr;
    return done;
}

}  // namespace

int jpegScaleForHint(int width, int height, int hint) {
    if (hint <= 0) return 1;
    const double scale =
        static_cast<double>(width > height ? width : height) / static_cast<double>(hint);
    if (scale >= 8) return 8;
    if (scale >= 4) return 4;
    if (scale >= 2) return 2;
    return 1;
}

FIBITMAP* decodeEverydayJpeg(const std::string& cleaned, int flags) {
    if ((flags & kFlagBits) != 0 || !onlyPlainSegments(cleaned)) return nullptr;
    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stop;
    errors.manager.output_message = quiet;
    jpeg_create_decompress(&info);
    FIBITMAP* bitmap = decode(info, errors, cleaned, flags >> 16);
    jpeg_destroy_decompress(&info);
    return bitmap;
}

}  // namespace pelicarta
