// The Exif check that keeps damaged blocks away from FreeImage's Exif reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/freeimage/exif_check.h"

namespace pelicarta {
namespace {

// A little-endian TIFF structure built entry by entry, offsets from its header.
class Tiff {
public:
    // Little-endian TIFF header: byte order, magic 42, then IFD0 at 8. Whatever is appended next
    // begins at offset 8.
    Tiff() { bytes_ = std::string("II*\0\x08\0\0\0", 8); }
    // Low byte first, matching the II order of the header.
    void u16(std::uint32_t v) { bytes_ += static_cast<char>(v & 0xFF), bytes_ += static_cast<char>(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // One 12-byte IFD entry: tag, type, count, then the value itself or the offset to it.
    void entry(std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    }
    void pad(std::size_t n) { bytes_.append(n, '\0'); }
    std::string& bytes() { return bytes_; }
    // The APP1 form: the six-byte Exif prefix, then the TIFF bytes. Offsets stay relative to the
    // TIFF header, not to the block.
    std::string block() const { return std::string("Exif\0\0", 6) + bytes_; }

private:
    std::string bytes_;
};

// IFD0 at 8: orientation, a 20-byte ASCII value at 50, and an Exif IFD at 70
// holding one rational at 88; IFD1 at 96 with no entry. 102 bytes in all.
Tiff soundTiff() {
    // Layout: count at 8, entries at 10, 22 and 34, next-IFD word at 46 (96). The ASCII value
    // fills 50 to 69. The Exif IFD count is at 70, its entry at 72, its next word at 84, and the
    // rational at 88 to 95. IFD1 is a zero count at 96 and a zero next word, ending at 102.
    Tiff t;
    t.u16(3);
    t.entry(0x0112, 3, 1, 6);
    t.entry(0x010F, 2, 20, 50);
    t.entry(0x8769, 4, 1, 70);
    t.u32(96);
    t.pad(20);
    t.u16(1);
    t.entry(0x829A, 5, 1, 88);
    t.u32(0);
    t.pad(8);
    t.u16(0);
    t.u32(0);
    return t;
}

// Overwrites one little-endian word in place; each case plants a single lie this way.
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

TEST(ExifCheck, SoundBlockPassesAndEachLieIsCaught) {
    struct Case {
        const char* what;
        std::size_t at;  // offset in the TIFF structure of the 32-bit word to change
        std::uint32_t value;
        bool sound;
    };
    // 10 + 12 is the second entry: +4 is its count, +8 its offset. 10 + 24 + 8 is the Exif IFD
    // pointer, 10 + 36 the pointer to IFD1, 72 + 8 the rational's offset. 0x01120000 | 315 keeps
    // the first tag and sets the count to 315. 101 leaves no room for a 2-byte count in 102 bytes.
    // A rational at 96 would run to 104. A zero next-IFD word is allowed.
    const Case cases[] = {
        {"unchanged", 0, 0x002A4949, true},
        {"not TIFF", 0, 0x002B4949, false},
        {"IFD0 past the end", 4, 200, false},
        {"IFD0 count past the end", 8, 0x01120000 | 315, false},
        {"value offset past the end", 10 + 12 + 8, 90, false},
        {"value count past the end", 10 + 12 + 4, 1000, false},
        {"value count beyond any block", 10 + 12 + 4, 0xFFFFFFFF, false},
        {"Exif IFD past the end", 10 + 24 + 8, 101, false},
        {"Exif IFD pointing at itself", 10 + 24 + 8, 8, false},
        {"IFD1 past the end", 10 + 36, 101, false},
        {"no IFD1", 10 + 36, 0, true},
        {"Exif IFD value past the end", 72 + 8, 96, false},
    };
    for (const Case& c : cases) {
        Tiff t = soundTiff();
        put32(t.bytes(), c.at, c.value);
        EXPECT_EQ(exifBlockIsSound(t.block()), c.sound) << c.what;
    }
}

TEST(ExifCheck, BigEndianAndShortValuesInsideTheEntry) {
    // Big-endian, one SHORT orientation entry whose value fits in the entry itself, so no offset
    // is followed. The 28-byte cut keeps the entry but drops the 4-byte next-IFD word, and that
    // alone fails the check.
    const std::string big = std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    EXPECT_TRUE(exifBlockIsSound(big));
    EXPECT_FALSE(exifBlockIsSound(big.substr(0, 28)));
}

std::string segment(int marker, const std::string& payload) {
    // The big-endian length counts its own two bytes plus the payload.
    const auto length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} + payload;
}

TEST(ExifCheck, JpegMarkersAreWalkedUpToTheScan) {
    const std::string soi("\xFF\xD8", 2);
    // A scan header followed by coded data with a stuffed FF 00; the walk ends at SOS, so later
    // segments are never read.
    const std::string sos = segment(0xDA, std::string(10, '\0')) + std::string("\x12\x34\xFF\x00", 4);
    const std::string sound = soundTiff().block();
    Tiff lying = soundTiff();
    put32(lying.bytes(), 4, 200);
    const std::string bad = lying.block();
    const std::string jfif = segment(0xE0, std::string("JFIF\0\x01\x01", 7));
    struct Case {
        const char* what;
        std::string file;
        bool sound;
    };
    // Only APP1 blocks carrying the Exif prefix are checked: XMP, other formats and empty input
    // pass. An APP0 declaring length 0, then FF fill bytes, must not end the walk before the
    // damaged block. A block cut by the end of the file fails.
    const std::vector<Case> cases = {
        {"no Exif", soi + jfif + sos, true},
        {"sound Exif", soi + segment(0xE1, sound) + sos, true},
        {"damaged Exif", soi + segment(0xE1, bad) + sos, false},
        {"damaged Exif after a sound one", soi + segment(0xE1, sound) + jfif + segment(0xE1, bad) + sos, false},
        {"damaged Exif after fill bytes and a bogus length",
         soi + std::string("\xFF\xE0\0\0\xFF\xFF", 6) + segment(0xE1, bad) + sos, false},
        {"XMP in APP1", soi + segment(0xE1, "http://ns.adobe.com/xap/1.0/") + sos, true},
        {"damaged Exif after the scan", soi + sos + segment(0xE1, bad), true},
        {"Exif cut by the end of the file", soi + segment(0xE1, sound).substr(0, 40), false},
        {"not a JPEG", "GIF89a" + segment(0xE1, bad), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.file);
        EXPECT_EQ(jpegExifIsSound(in), c.sound) << c.what;
    }
}

}  // namespace
}  // namespace pelicarta
