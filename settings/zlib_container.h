#pragma once
// The container of "Pelicarta.plc": one zlib stream (RFC 1950) of the
// settings text. Written with level 9, a 15-bit window, memory level 8 and
// the default strategy (the stream starts with 78 DA); any valid stream is
// read. Bytes are pulled from and pushed to callbacks, so the files are
// streamed and memory stays bounded.
#include <cstddef>
#include <functional>
#include <string>

namespace pelicarta {

// The most settings text that is ever unpacked; a stream that inflates
// beyond it is treated as damaged.
inline constexpr std::size_t kMaxSettingsText = std::size_t{1} << 20;

// Fills `buffer` with up to `size` bytes and returns their count, 0 at the end.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;
using ByteSink = std::function<void(const char* data, std::size_t size)>;

enum class UnpackStatus {
    Complete,   // the stream ended; bytes after it are ignored
    Truncated,  // the input ended first: the text decoded so far is the result
    Damaged,    // not a zlib stream, or bad data: `text` holds what came before
    TooLarge,   // inflates beyond the limit: `text` is empty
};

struct Unpacked {
    std::string text;
    UnpackStatus status = UnpackStatus::Complete;
};

Unpacked unpackSettings(const ByteSource& source, std::size_t limit = kMaxSettingsText);
// Throws pelicarta::Error when zlib fails; errors of the callbacks pass through.
void packSettings(const ByteSource& source, const ByteSink& sink);

}  // namespace pelicarta
