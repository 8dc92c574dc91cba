/*
 * Copies a JPEG segment by segment into a stream that keeps only what decoding needs, and reads
 * the frame's size, component count, coding mode, scan count and Exif orientation along the way.
 * passJpegGate walks the markers and checks every length against the bytes left. It uses readFrame
 * to size the coefficient buffers that a progressive or multi-scan image would need. skipScanData
 * finds where each scan's entropy data ends, and keepApp chooses which application segments
 * survive. Every refusal throws Error with a Portuguese text, so no partial result is returned.
 */
#include "platform/freeimage/jpeg_gate.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/freeimage/tiff_reader.h"

namespace pelicarta {
namespace {

const char* const kDamaged = "Arquivo JPEG danificado";

[[noreturn]] void refuse(const std::string& why) { throw Error(why); }

unsigned byteAt(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned be16(const std::string& s, std::size_t i) { return byteAt(s, i) << 8 | byteAt(s, i + 1); }

bool startsWith(const std::string& s, std::size_t at, std::size_t size, const char* prefix,
                std::size_t n) {
    return size >= n && std::memcmp(s.data() + at, prefix, n) == 0;
}

// Start-of-frame markers run from C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning).
bool isFrameHeader(unsigned m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}
bool isProgressive(unsigned m) { return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE; }

struct Frame {
    int width = 0;
    int height = 0;
    int components = 0;
    std::uint64_t coefficientBytes = 0;
};

// The coefficient buffers a decoder keeps for a whole image: every
// component's blocks, padded to whole MCUs, at 64 two-byte coefficients.
Frame readFrame(const std::string& s, std::size_t at, std::size_t size) {
    if (size < 6) refuse(kDamaged);
    Frame f;
    f.height = static_cast<int>(be16(s, at + 1));
    f.width = static_cast<int>(be16(s, at + 3));
    f.components = static_cast<int>(byteAt(s, at + 5));
    // The body is precision, height, width and count, then three bytes per component, so a count
    // of 3 needs at least 15 bytes.
    if (f.components < 1 || f.components > 4 || size < 6 + std::size_t{3} * f.components)
        refuse(kDamaged);
    unsigned hMax = 1;
    unsigned vMax = 1;
    for (int c = 0; c < f.components; ++c) {
        const unsigned sampling = byteAt(s, at + 6 + 3 * c + 1);
        hMax = std::max(hMax, sampling >> 4);
        vMax = std::max(vMax, sampling & 0x0F);
    }
    // Example: a 4000 by 3000 image with luma sampled 2x2 and both chroma 1x1 has 16-pixel MCUs,
    // 250 wide and 188 high. Luma then takes 250·2·188·2·128 = 24,064,000 bytes and each chroma
    // 6,016,000, for 36,096,000 in all.
    const std::uint64_t mcusWide =
        (static_cast<std::uint64_t>(f.width) + 8 * hMax - 1) / (8 * hMax);
    const std::uint64_t mcusHigh =
        (static_cast<std::uint64_t>(f.height) + 8 * vMax - 1) / (8 * vMax);
    for (int c = 0; c < f.components; ++c) {
        const unsigned sampling = byteAt(s, at + 6 + 3 * c + 1);
        // A zero sampling factor counts as 1, as in the maxima above.
        const std::uint64_t h = std::max(1u, sampling >> 4);
        const std::uint64_t v = std::max(1u, sampling & 0x0F);
        f.coefficientBytes += mcusWide * h * mcusHigh * v * 64 * 2;
    }
    return f;
}

// Skips entropy-coded data from `at`: up to the first marker that is not a
// stuffed byte, a restart or fill. Returns its position (the 0xFF), or the
// end of the file.
std::size_t skipScanData(const std::string& s, std::size_t at) {
    for (;;) {
        const void* found = std::memchr(s.data() + at, 0xFF, s.size() - at);
        if (found == nullptr) return s.size();
        std::size_t ff = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
        std::size_t next = ff + 1;
        while (next < s.size() && byteAt(s, next) == 0xFF) ++next;  // fill bytes
        // A run of 0xFF bytes up to the end leaves no marker, so the data runs to the end.
        if (next >= s.size()) return s.size();
        const unsigned m = byteAt(s, next);
        // 0xFF00 is a stuffed data byte and 0xFFD0 to 0xFFD7 are restarts; both belong to the
        // scan.
        if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
            at = next + 1;
            continue;
        }
        // Returns the last 0xFF before the marker, so the main loop's check for 0xFF holds there.
        return next - 1;
    }
}

bool keepApp(unsigned marker, const std::string& s, std::size_t at, std::size_t size) {
    switch (marker) {
    case 0xE0:
        return startsWith(s, at, size, "JFIF\0", 5);
    case 0xE2:
        // An ICC chunk: its name, then a sequence number of at most the count.
        return startsWith(s, at, size, "ICC_PROFILE\0", 12) && size > 14 &&
               byteAt(s, at + 12) >= 1 && byteAt(s, at + 12) <= byteAt(s, at + 13);
    // An Adobe segment is kept only when it holds at least 12 bytes.
    case 0xEE:
        return startsWith(s, at, size, "Adobe", 5) && size >= 12;
    // Every other application segment, APP1 included, is dropped.
    default:
        return false;
    }
}

}  // namespace

int readExifOrientation(const std::string& app1) {
    // Gives 1 on anything unexpected. The data must be the name Exif plus two zero bytes, then a
    // TIFF header in byte order II (little endian) or MM (big endian).
    if (app1.size() < 14 || app1.compare(0, 6, std::string("Exif\0\0", 6)) != 0) return 1;
    const std::string order = app1.substr(6, 2);
    if (order != "II" && order != "MM") return 1;
    std::string bytes = app1;
    TiffReader tiff{bytes, 6, order == "MM"};
    // The first IFD's offset is at byte 4 of the TIFF header; the offset and its entry count must
    // lie inside the data.
    const std::uint32_t ifd = tiff.read32(4);
    if (!tiff.has(ifd, 2)) return 1;
    const std::uint32_t count = tiff.read16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + std::uint64_t{12} * i;
        if (!tiff.has(entry, 12)) return 1;
        // Tag 0x0112 is Orientation. It must be a SHORT (type 3) with a count of at least 1, and
        // its value is read from the first two bytes of the value field.
        if (tiff.read16(entry) != 0x0112) continue;
        if (tiff.read16(entry + 2) != 3 || tiff.read32(entry + 4) < 1) return 1;
        const std::uint32_t value = tiff.read16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

JpegGateResult passJpegGate(const std::string& s) {
    if (s.size() < 4 || byteAt(s, 0) != 0xFF || byteAt(s, 1) != 0xD8)
        refuse("Arquivo n\xE3o \xE9 um JPEG");
    JpegGateResult out;
    out.cleaned.reserve(s.size());
    out.cleaned.append(s, 0, 2);
    bool haveFrame = false;
    bool haveExif = false;
    // This is set from the frame header and checked again when a second scan shows that a
    // sequential image needs whole buffers too.
    std::uint64_t coefficientBytes = 0;
    std::size_t at = 2;
    for (;;) {
        // The next marker, past any fill bytes.
        if (at >= s.size()) break;  // cut short after a scan: the decoder pads it
        // Segments must follow one another, with no stray bytes between them.
        if (byteAt(s, at) != 0xFF) refuse(kDamaged);
        while (at < s.size() && byteAt(s, at) == 0xFF) ++at;
        if (at >= s.size()) break;
        const unsigned marker = byteAt(s, at++);
        if (marker == 0xD9) break;  // end of image
        // Restarts and TEM carry no length and are copied as they are.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            out.cleaned += '\xFF';
            out.cleaned += static_cast<char>(marker);
            continue;
        }
        if (s.size() - at < 2) refuse(kDamaged);
        const std::size_t length = be16(s, at);
        // The length counts its own two bytes, so a length below 2, or one that runs past the end
        // of the file, is damaged.
        if (length < 2 || s.size() - at < length) refuse(kDamaged);
        const std::size_t body = at + 2;
        const std::size_t size = length - 2;
        const std::size_t end = at + length;

        bool keep = true;
        if (marker >= 0xE0 && marker <= 0xEF) {
            // Only the first Exif segment sets the orientation. The segment itself is not kept,
            // because keepApp drops APP1.
            if (marker == 0xE1 && !haveExif && startsWith(s, body, size, "Exif\0\0", 6)) {
                haveExif = true;
                out.orientation = readExifOrientation(s.substr(body, size));
            }
            keep = keepApp(marker, s, body, size);
        } else if (marker == 0xFE) {
            keep = false;
        } else if (isFrameHeader(marker)) {
            // Only one frame header is allowed per image.
            if (haveFrame) refuse(kDamaged);
            haveFrame = true;
            const Frame f = readFrame(s, body, size);
            out.width = f.width;
            out.height = f.height;
            out.components = f.components;
            out.progressive = isProgressive(marker);
            coefficientBytes = f.coefficientBytes;
            // A progressive decode holds every coefficient, so its size is checked at once.
            if (out.progressive && coefficientBytes > kMaxJpegCoefficientBytes)
                refuse("JPEG progressivo grande demais para decodificar");
        }
        // Tables, restart intervals, the frame and scan headers and unknown segments are kept by
        // default.
        if (keep) {
            out.cleaned += '\xFF';
            out.cleaned += static_cast<char>(marker);
            out.cleaned.append(s, at, length);
        }
        at = end;
        // A scan header is followed by entropy-coded data with no length, which is copied up to
        // the next real marker.
        if (marker == 0xDA) {
            if (!haveFrame) refuse(kDamaged);
            if (++out.scans > kMaxJpegScans)
                refuse("JPEG com varreduras demais (" + std::to_string(out.scans) + ")");
            // A second scan of a sequential image needs the buffers as well.
            if (out.scans > 1 && coefficientBytes > kMaxJpegCoefficientBytes)
                refuse("JPEG progressivo grande demais para decodificar");
            const std::size_t dataEnd = skipScanData(s, at);
            out.cleaned.append(s, at, dataEnd - at);
            at = dataEnd;
        }
    }
    // The image needs a frame and at least one scan. The copy always ends with its own
    // end-of-image marker, even when the source was cut short.
    if (!haveFrame || out.scans == 0) refuse(kDamaged);
    out.cleaned += "\xFF\xD9";
    return out;
}

}  // namespace pelicarta
