// The container of the settings file: unpacking any bytes, pulled in pieces
// of varying size, and packing them and unpacking the result again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/zlib_container.h"

namespace {

using pelicarta::UnpackStatus;

// A source that hands out `bytes` in pieces of 1 to `piece` bytes.
pelicarta::ByteSource sourceOf(std::string_view bytes, std::size_t piece) {
    // The lambda keeps a view, so the bytes it reads must outlive the source; here they are the
    // fuzzer's input or the local `packed` string.
    return [bytes, piece, offset = std::size_t{0},
            turn = std::size_t{0}](char* buffer, std::size_t size) mutable {
        const std::size_t want = std::min(size, 1 + (turn++ * 7919) % piece);
        // At the end n is 0, which tells unpackSettings and packSettings that the input is over.
        const std::size_t n = std::min(want, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        offset += n;
        return n;
    };
}

void checkUnpacked(const pelicarta::Unpacked& result, std::size_t limit) {
    FUZZ_CHECK(result.text.size() <= limit);
    if (result.status == UnpackStatus::TooLarge) FUZZ_CHECK(result.text.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the largest piece, 1 to 64, and later the small limit; the rest is the
    // stream.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto whole = pelicarta::unpackSettings(sourceOf(stream, 1 << 20));
    checkUnpacked(whole, pelicarta::kMaxSettingsText);
    const auto pieces = pelicarta::unpackSettings(sourceOf(stream, piece));
    checkUnpacked(pieces, pelicarta::kMaxSettingsText);
    // The status must not depend on chunking; the text is compared for every status except
    // Damaged.
    FUZZ_CHECK(pieces.status == whole.status);
    if (whole.status != UnpackStatus::Damaged) FUZZ_CHECK(pieces.text == whole.text);

    // A limit from 64 to 319 bytes (data[0] of 10 gives 74), so TooLarge is reached on small
    // inputs.
    const std::size_t smallLimit = 64 + data[0];
    checkUnpacked(pelicarta::unpackSettings(sourceOf(stream, piece), smallLimit), smallLimit);

    std::string packed;
    pelicarta::packSettings(sourceOf(stream, piece), [&packed](const char* bytes, std::size_t n) {
        packed.append(bytes, n);
    });
    // Every packed stream must begin with the two header bytes that the Deflater's settings
    // produce, even for empty input.
    FUZZ_CHECK(packed.size() >= 2 && packed.compare(0, 2, "\x78\xDA") == 0);
    const auto back = pelicarta::unpackSettings(sourceOf(packed, piece));
    // Round trip: any input bytes, packed and unpacked again, must come back as a complete stream
    // with the same text.
    FUZZ_CHECK(back.status == UnpackStatus::Complete);
    FUZZ_CHECK(back.text == stream);
    return 0;
}
