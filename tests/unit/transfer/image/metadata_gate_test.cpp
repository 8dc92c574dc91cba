// The gate in front of FreeImage: camera metadata never reaches it, so Exif
// blocks that lie (which crashed FreeImage's Exif reader), thumbnail bombs
// and maker notes that overrun are harmless; what no camera makes is refused
// with a clear text; and the prepared files carry no metadata at all.
// Preparations run in a real worker under a memory limit, so "bounded
// memory" is checked as the worker's own limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/freeimage/gif_gate.h"
#include "platform/freeimage/jpeg_gate.h"
#include "platform/posix/worker_pool.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "transfer/image/prep_limits.h"

namespace pelicarta {
namespace {

using test::TempDir;

// A little-endian TIFF structure built entry by entry, offsets from its header.
class Tiff {
public:
    Tiff() { bytes_ = std::string("II*\0\x08\0\0\0", 8); }
    void u16(std::uint32_t v) {
        bytes_ += static_cast<char>(v & 0xFF), bytes_ += static_cast<char>(v >> 8);
    }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void entry(std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    }
    void pad(std::size_t n) { bytes_.append(n, '\0'); }
    std::string& bytes() { return bytes_; }
    std::string block() const { return std::string("Exif\0\0", 6) + bytes_; }

private:
    std::string bytes_;
};

// IFD0 at 8: orientation 6, a 20-byte ASCII value at 50, and an Exif IFD at 70
// holding one rational at 88; IFD1 at 96 with no entry. 102 bytes in all.
Tiff soundTiff() {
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

void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string segment(int marker, const std::string& payload) {
    const auto length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// Segments put right after SOI of a real 640 x 480 JPEG.
std::string photoWith(const TempDir& dir, const std::string& segments) {
    test::writeJpeg(dir.file("plain.jpg"), 640, 480, 90);
    const std::string jpeg = dir.read("plain.jpg");
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// Exif whose IFD1 holds a JPEG thumbnail that declares 12000 x 12000.
std::string thumbnailBomb() {
    const std::string thumb = test::jpegDeclaring(12000, 12000);
    Tiff t;
    t.u16(1);
    t.entry(0x0112, 3, 1, 1);
    t.u32(26);  // IFD1 right after
    t.u16(2);
    t.entry(0x0201, 4, 1, 56);  // JPEGInterchangeFormat
    t.entry(0x0202, 4, 1, static_cast<std::uint32_t>(thumb.size()));
    t.u32(0);
    t.bytes() += thumb;
    return segment(0xE1, t.block());
}

// A Canon-style maker note whose BYTE entry claims 4000 bytes past the block.
std::string overrunningMakerNote() {
    Tiff t;
    t.u16(1);
    t.entry(0x8769, 4, 1, 26);
    t.u32(0);
    t.u16(2);  // Exif IFD at 26
    t.entry(0x010F, 2, 6, 0x6E6F6143);
    t.entry(0x927C, 7, 20, 56);  // MakerNote at 56
    t.u32(0);
    t.u16(1);  // the maker note's own IFD
    t.entry(0x0001, 1, 4000, 100);
    t.u32(0);
    return segment(0xE1, t.block());
}

// Markers of a JPEG's header part, up to the first scan.
std::vector<int> headerMarkers(const std::string& jpeg) {
    std::vector<int> out;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        out.push_back(marker);
        if (marker == 0xDA) break;
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    return out;
}

bool carriesMetadata(const std::string& jpeg) {
    for (int marker : headerMarkers(jpeg))
        if (marker == 0xE1 || marker == 0xED || marker == 0xFE || (marker > 0xE2 && marker <= 0xEF))
            return true;
    return false;
}

class MetadataGate : public testing::Test {
protected:
    PrepResult prepare(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        std::remove(dir.file("p-" + name).c_str());
        std::remove(dir.file("t-" + name).c_str());
        return pool.wait(pool.submit({dir.file(name), dir.file("p-" + name), dir.file("t-" + name),
                                      prepLimits(TImageLimits{})}),
                         nullptr);
    }
    static WorkerPoolSettings limited() {
        WorkerPoolSettings s{test::prepWorkerPath()};
        s.workers = 1;
        s.memoryBytes = std::uint64_t{512} << 20;
        s.cpuSeconds = 20;
        return s;
    }
    TempDir dir;
    WorkerPool pool{limited()};
};

TEST_F(MetadataGate, OutsideFilesPrepareWithoutTheirMetadataOrAreRefusedClearly) {
    Tiff nextPast = soundTiff();
    put32(nextPast.bytes(), 10 + 36, 5000);  // IFD1 offset past the block
    Tiff valuePast = soundTiff();
    put32(valuePast.bytes(), 10 + 12 + 8, 5000);  // the ASCII value past the block
    Tiff countLie = soundTiff();
    put32(countLie.bytes(), 8, 0x01120000 | 315);  // IFD0 count past the block
    Tiff exifLoop = soundTiff();
    put32(exifLoop.bytes(), 10 + 24 + 8, 8);  // Exif IFD pointing at IFD0
    std::string manyScans;
    {
        // The header of a real JPEG, then 400 scans.
        TempDir tmp;
        test::writeJpeg(tmp.file("a.jpg"), 64, 48, 90);
        const std::string jpeg = tmp.read("a.jpg");
        const auto sos = jpeg.find("\xFF\xDA");
        const std::size_t sosLength = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                                      static_cast<unsigned char>(jpeg[sos + 3]);
        manyScans = jpeg.substr(0, sos);
        for (int i = 0; i < 400; ++i)
            manyScans += jpeg.substr(sos, 2 + sosLength) + std::string("\x12\x34", 2);
        manyScans += "\xFF\xD9";
    }
    const std::string everything = segment(0xE1, soundTiff().block()) +
                                   segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>") +
                                   segment(0xED, "Photoshop 3.0\08BIM\x04\x04") +
                                   segment(0xFE, "comentario");
    struct Case {
        const char* what;
        std::string file;
        const char* refusal;  // nullptr: prepared
    };
    const std::vector<Case> cases = {
        {"next IFD past the block", photoWith(dir, segment(0xE1, nextPast.block())), nullptr},
        {"value past the block", photoWith(dir, segment(0xE1, valuePast.block())), nullptr},
        {"entry count past the block", photoWith(dir, segment(0xE1, countLie.block())), nullptr},
        {"Exif IFD loop", photoWith(dir, segment(0xE1, exifLoop.block())), nullptr},
        {"thumbnail bomb", photoWith(dir, thumbnailBomb()), nullptr},
        {"maker note overrun", photoWith(dir, overrunningMakerNote()), nullptr},
        {"Exif, XMP, IPTC and a comment", photoWith(dir, everything), nullptr},
        {"400 scans", manyScans, "JPEG com varreduras demais (301)"},
        {"cut in its headers", photoWith(dir, "").substr(0, 40), "Arquivo JPEG danificado"},
    };
    for (const Case& c : cases) {
        const PrepResult result = prepare("source.jpg", c.file);
        if (c.refusal) {
            EXPECT_EQ(result.error.value_or("(prepared)"), c.refusal) << c.what;
            continue;
        }
        ASSERT_FALSE(result.error) << c.what << ": " << *result.error;
        const auto photo = test::inspect(dir.file("p-source.jpg"));
        const auto thumb = test::inspect(dir.file("t-source.jpg"));
        // Blocks that still hold a readable orientation 6 turn the photo upright.
        const bool turned = passJpegGate(c.file).orientation == 6;
        EXPECT_EQ(photo.size, turned ? (ImageSize{375, 500}) : (ImageSize{500, 375})) << c.what;
        EXPECT_EQ(thumb.size, turned ? (ImageSize{106, 141}) : (ImageSize{141, 106})) << c.what;
        EXPECT_FALSE(carriesMetadata(dir.read("p-source.jpg"))) << c.what;
        EXPECT_FALSE(carriesMetadata(dir.read("t-source.jpg"))) << c.what;
    }
}

TEST_F(MetadataGate, TheOrientationIsReadByTheGateAndStillApplied) {
    const PrepResult result =
        prepare("turned.jpg", photoWith(dir, segment(0xE1, soundTiff().block())));
    ASSERT_FALSE(result.error);
    // Orientation 6: the 640 x 480 source stands upright.
    EXPECT_EQ(test::inspect(dir.file("p-turned.jpg")).size, (ImageSize{375, 500}));
    EXPECT_FALSE(carriesMetadata(dir.read("p-turned.jpg")));
    EXPECT_EQ(passJpegGate(photoWith(dir, segment(0xE1, soundTiff().block()))).orientation, 6);
}

TEST_F(MetadataGate, AGifLosesItsCommentAndApplicationBlocksAndStillPrepares) {
    test::writeGif(dir.file("plain.gif"), 320, 240);
    const std::string gif = dir.read("plain.gif");
    // After the header and the global colour table, if any.
    const unsigned flags = static_cast<unsigned char>(gif[10]);
    const std::size_t tableEnd = 13 + ((flags & 0x80) ? 3 * (std::size_t{2} << (flags & 0x07)) : 0);
    const std::string extras = std::string("\x21\xFE\x05hello\x00", 9) +
                               std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const std::string dressed = gif.substr(0, tableEnd) + extras + gif.substr(tableEnd);
    const std::string cleaned = passGifGate(dressed);
    EXPECT_EQ(cleaned.find("hello"), std::string::npos);
    EXPECT_EQ(cleaned.find("NETSCAPE"), std::string::npos);
    const PrepResult result = prepare("anim.gif", dressed);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(test::inspect(dir.file("p-anim.gif")).size, (ImageSize{320, 240}));
    EXPECT_THROW(passGifGate(gif.substr(0, tableEnd) + "\x3B"), Error);
}

// The worker writes prepared files only where none exists, never through a
// link planted under their name, with owner-only rights.
TEST(ExclusiveSaves, APlantedLinkOrAnOldFileIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    TempDir dir;
    test::writeJpeg(dir.file("source.jpg"), 64, 48, 90);
    FreeImageLibrary library(true);
    const ImageHandle bitmap = library.load(ImageLibrary::kFormatJpeg, dir.file("source.jpg"), 0);
    ASSERT_NE(bitmap, nullptr);
    dir.write("victim.txt", "keep me");
    fs::create_symlink(dir.file("victim.txt"), dir.file("link.jpg"));
    dir.write("old.jpg", "old");
    EXPECT_FALSE(library.save(ImageLibrary::kFormatJpeg, bitmap, dir.file("link.jpg"), 80));
    EXPECT_FALSE(library.save(ImageLibrary::kFormatJpeg, bitmap, dir.file("old.jpg"), 80));
    EXPECT_TRUE(library.save(ImageLibrary::kFormatJpeg, bitmap, dir.file("new.jpg"), 80));
    library.unload(bitmap);
    EXPECT_EQ(dir.read("victim.txt"), "keep me");
    EXPECT_EQ(dir.read("old.jpg"), "old");
    EXPECT_EQ(fs::status(dir.file("new.jpg")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace pelicarta
