/*
 * Tests packSettings and unpackSettings against streams that zlib makes and reads directly. Source
 * serves a byte string through a ByteSource callback in pieces of a chosen size and counts what it
 * served. This lets the tests drive the unpacker with small reads and check how much it read. The
 * tests cover the packed header and readability, and the Complete, Truncated, Damaged and TooLarge
 * outcomes. They also check that a cut stream yields exactly what zlib can decode from it whatever
 * the piece size, and that a decompression bomb is stopped early.
 */
#include "settings/zlib_container.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta {
namespace {

using test::zlibBomb;
using test::zlibCompress;
using test::zlibUncompress;

// Serves `bytes` in pieces of at most `piece` bytes and counts what it served.
struct Source {
    std::string bytes;
    std::size_t piece = 7;
    std::size_t served = 0;
    ByteSource fn() {
        return [this](char* buffer, std::size_t size) {
            // Takes the smallest of the caller's room, the piece size and what is left, so it
            // returns 0 once every byte has been served.
            const std::size_t n = std::min({size, piece, bytes.size() - served});
            bytes.copy(buffer, n, served);
            served += n;
            return n;
        };
    }
};

std::string pack(const std::string& text) {
    Source src{text, 5000};
    std::string out;
    packSettings(src.fn(), [&](const char* d, std::size_t n) { out.append(d, n); });
    return out;
}

// Uses the default piece of 7 bytes, so every unpack here reads in many small steps.
Unpacked unpack(const std::string& bytes, std::size_t limit = kMaxSettingsText) {
    Source src{bytes};
    return unpackSettings(src.fn(), limit);
}

const std::string kText =
    "[Connection]\r\nUsername=fotos\r\nHostname=ftp.example\r\n[Imagem]\r\nMaxImagem=500\r\n";

TEST(ZlibContainer, PacksLevelNineThatAnyInflaterReads) {
    const std::string big = [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += "[S" + std::to_string(i) + "]\r\nK=" + std::to_string(i * 7919) + "\r\n";
        return s;
    }();
    for (const std::string& text : {std::string(), kText, big}) {
        const std::string stream = pack(text);
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream.substr(0, 2), "\x78\xDA");
        EXPECT_EQ(zlibUncompress(stream), text);
    }
}

struct UnpackCase {
    const char* name;
    std::string bytes;
    UnpackStatus status;
    std::string text;
};

TEST(ZlibContainer, UnpacksWhateverTheStreamHolds) {
    const std::string full = zlibCompress(kText);
    const std::string fast = zlibCompress(kText, 1);
    std::string damaged = full;
    // Flips bits in a byte of deflate data just past the header. Whether that reads as damage or
    // as a cut is not fixed, so below only "not Complete" is checked.
    damaged[4] = static_cast<char>(damaged[4] ^ 0x55);
    // A stream with no checksum still decodes all of its text but lacks the trailer, so it is
    // Truncated. A bad checksum still returns the text but is marked Damaged.
    const UnpackCase cases[] = {
        {"level 9", full, UnpackStatus::Complete, kText},
        {"level 1 (any valid stream)", fast, UnpackStatus::Complete, kText},
        {"bytes after the end are ignored", full + "garbage", UnpackStatus::Complete, kText},
        {"empty input", "", UnpackStatus::Truncated, ""},
        {"header only", full.substr(0, 2), UnpackStatus::Truncated, ""},
        {"no checksum", full.substr(0, full.size() - 4), UnpackStatus::Truncated, kText},
        {"not zlib", "[Connection]\r\nUsername=x\r\n", UnpackStatus::Damaged, ""},
        {"bad checksum", full.substr(0, full.size() - 1) + "\x01", UnpackStatus::Damaged, kText},
    };
    for (const auto& c : cases) {
        const Unpacked u = unpack(c.bytes);
        EXPECT_EQ(u.status, c.status) << c.name;
        EXPECT_EQ(u.text, c.text) << c.name;
    }
    // A stream cut in the middle gives a prefix of the text.
    const Unpacked cut = unpack(zlibCompress(std::string(100000, 'a') + kText, 0).substr(0, 50000));
    EXPECT_EQ(cut.status, UnpackStatus::Truncated);
    EXPECT_GT(cut.text.size(), 40000u);
    EXPECT_EQ(cut.text, std::string(cut.text.size(), 'a'));
    EXPECT_NE(unpack(damaged).status, UnpackStatus::Complete);
}

// Everything zlib can decode from the bytes that arrived, with one output
// buffer large enough for all of it.
std::string inflateAll(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out(4 * kMaxSettingsText, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The return code is ignored: a cut stream is expected to stop short, and the bytes decoded so
    // far are the reference.
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

TEST(ZlibContainer, ACutStreamGivesAllItsDecodableTextWhateverThePieces) {
    // Long runs give matches that straddle the unpacker's output buffer; a
    // cut right after such a match once lost the part still pending in zlib.
    const std::string text = std::string(40000, 'A') + kText + std::string(30000, 'B') + kText;
    const std::string stream = zlibCompress(text);
    // Every cut from just after the two-byte header ends before the four-byte trailer, so each one
    // must be Truncated.
    for (std::size_t cut = 2; cut < stream.size() - 4; ++cut) {
        const std::string part = stream.substr(0, cut);
        const std::string expected = inflateAll(part);
        // Uses pieces of one byte, seven bytes and one MiB; the last hands over the whole part at
        // once.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            Source src{part, piece};
            const Unpacked u = unpackSettings(src.fn());
            EXPECT_EQ(u.status, UnpackStatus::Truncated) << "cut " << cut << " piece " << piece;
            EXPECT_EQ(u.text.size(), expected.size()) << "cut " << cut << " piece " << piece;
            EXPECT_TRUE(u.text == expected) << "cut " << cut << " piece " << piece;
        }
    }
}

TEST(ZlibContainer, StopsABombAtTheLimitAfterReadingLittle) {
    // At about 1 KiB of stream per MiB, 64 KiB of input would already inflate to about 64 MiB. The
    // bound below therefore shows that the unpacker stops soon after passing the limit.
    Source bomb{zlibBomb(1024), 16384};
    const Unpacked u = unpackSettings(bomb.fn());
    EXPECT_EQ(u.status, UnpackStatus::TooLarge);
    EXPECT_TRUE(u.text.empty());
    EXPECT_LT(bomb.served, 64u * 1024u) << "read " << bomb.served << " of " << bomb.bytes.size();

    // Exactly kMaxSettingsText bytes is accepted; one byte more is TooLarge.
    const std::string exact(kMaxSettingsText, 'z');
    EXPECT_EQ(unpack(zlibCompress(exact)).status, UnpackStatus::Complete);
    EXPECT_EQ(unpack(zlibCompress(exact + "z")).status, UnpackStatus::TooLarge);
}

TEST(ZlibContainer, TheTestBombIsAValidStream) {
    // Guards the test above: the bomb is a whole valid stream, not damaged
    // data (checked on a smaller one made the same way).
    EXPECT_LT(zlibBomb(1024).size(), 2u << 20);
    const std::string bomb = zlibBomb(64);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bomb.data()));
    z.avail_in = static_cast<uInt>(bomb.size());
    std::vector<char> out(1 << 20);
    std::uint64_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    // 64 << 20 is 67108864 bytes, which is 64 MiB of zeros.
    EXPECT_EQ(total, std::uint64_t{64} << 20);
}

}  // namespace
}  // namespace pelicarta
