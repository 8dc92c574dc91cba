#include "platform/freeimage/exif_check.h"

#include <cstdint>

#include "platform/freeimage/tiff_reader.h"

namespace pelicarta {
namespace {

const std::string kExifSignature("Exif\0\0", 6);

constexpr std::uint32_t kExifIfdTag = 0x8769;
constexpr std::uint32_t kGpsIfdTag = 0x8825;
constexpr std::uint32_t kInteropIfdTag = 0xA005;
// Cameras nest no deeper than IFD0 -> Exif IFD -> Interoperability IFD; the
// bound leaves a level to spare and ends pointer loops.
constexpr int kMaxDepth = 4;

// Bytes per value of each TIFF type; 0 for types FreeImage does not know.
std::uint64_t typeSize(std::uint32_t type) {
    static constexpr std::uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof sizes ? sizes[type] : 0;
}

bool isIfdPointer(std::uint32_t tag) {
    return tag == kExifIfdTag || tag == kGpsIfdTag || tag == kInteropIfdTag;
}

bool ifdIsSound(const TiffReader& tiff, std::uint32_t offset, int depth, bool withNextOffset);

bool entryIsSound(const TiffReader& tiff, std::size_t entry, int depth) {
    const std::uint32_t tag = tiff.read16(entry);
    const std::uint64_t size = typeSize(tiff.read16(entry + 2)) * tiff.read32(entry + 4);
    const std::uint32_t value = tiff.read32(entry + 8);
    if (size > 4 && !tiff.has(value, size)) return false;
    if (isIfdPointer(tag)) return depth < kMaxDepth && ifdIsSound(tiff, value, depth + 1, false);
    return true;
}

// FreeImage reads IFD0's next-IFD offset, so IFD0 must hold it; the other
// IFDs may end the block without one.
bool ifdIsSound(const TiffReader& tiff, std::uint32_t offset, int depth, bool withNextOffset) {
    if (!tiff.has(offset, 2)) return false;
    const std::uint32_t count = tiff.read16(offset);
    if (!tiff.has(offset, 2 + std::uint64_t{12} * count + (withNextOffset ? 4 : 0))) return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!entryIsSound(tiff, offset + 2 + std::size_t{12} * i, depth)) return false;
    return true;
}

}  // namespace

bool exifBlockIsSound(const std::string& block) {
    if (block.compare(0, kExifSignature.size(), kExifSignature) != 0) return false;
    std::string bytes = block;
    const std::size_t base = kExifSignature.size();
    if (bytes.size() < base + 8) return false;
    const std::string order = bytes.substr(base, 2);
    if (order != "II" && order != "MM") return false;
    const TiffReader tiff{bytes, base, order == "MM"};
    if (tiff.read16(2) != 42) return false;
    const std::uint32_t ifd0 = tiff.read32(4);
    if (!ifdIsSound(tiff, ifd0, 1, true)) return false;
    const std::uint32_t ifd1 = tiff.read32(ifd0 + 2 + std::size_t{12} * tiff.read16(ifd0));
    return ifd1 == 0 || ifdIsSound(tiff, ifd1, kMaxDepth, false);
}

namespace {

bool isStandalone(int marker) {
    return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

// The next marker as the JPEG decoder finds it: bytes before an 0xFF and fill
// 0xFF bytes are skipped. -1 at the end of the input.
int nextMarker(std::istream& in) {
    int c = in.get();
    while (c != EOF && c != 0xFF) c = in.get();
    while (c == 0xFF) c = in.get();
    return c == EOF ? -1 : c;
}

}  // namespace

bool jpegExifIsSound(std::istream& in) {
    if (in.get() != 0xFF || in.get() != 0xD8) return true;
    for (;;) {
        const int marker = nextMarker(in);
        if (marker < 0 || marker == 0xDA || marker == 0xD9) return true;
        if (isStandalone(marker)) continue;
        const int high = in.get();
        const int low = in.get();
        if (low == EOF) return true;
        const int length = high << 8 | low;
        if (length < 2) continue;  // the decoder skips a bogus length alone
        std::string payload(static_cast<std::size_t>(length - 2), '\0');
        in.read(payload.data(), static_cast<std::streamsize>(payload.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        const bool exif = marker == 0xE1 && got >= kExifSignature.size() && payload.compare(0, kExifSignature.size(), kExifSignature) == 0;
        if (exif && (got != payload.size() || !exifBlockIsSound(payload)))
            return false;
        if (!in) return true;
    }
}

}  // namespace pelicarta
