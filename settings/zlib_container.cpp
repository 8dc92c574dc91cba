/*
 * Packs and unpacks the settings text as one zlib stream, streaming through 16 KiB stack buffers
 * between a ByteSource and a ByteSink. Inflater and Deflater own the z_stream state, so zlib's
 * memory is released on every return or throw. unpackSettings never throws for bad input: it
 * reports Truncated, Damaged or TooLarge in the result, with the text decoded so far. packSettings
 * throws pelicarta::Error when zlib fails, and lets errors from the callbacks pass through.
 */
#include "settings/zlib_container.h"

#include <zlib.h>

#include "platform/errors.h"

namespace pelicarta {

namespace {

// Size of each pull from the source and of each inflate or deflate output round.
constexpr std::size_t kChunk = 16384;

class Inflater {
public:
    Inflater() {
        if (inflateInit(&stream_) != Z_OK) throw Error("zlib: inflateInit failed");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& stream() { return stream_; }

private:
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator;
    // avail_out also starts at 0, so unpackSettings' inner loop runs at least once on the first
    // chunk.
    z_stream stream_{};
};

class Deflater {
public:
    Deflater() {
        // Window bits 15 without an offset select the zlib wrapper (RFC 1950) rather than raw
        // deflate or gzip.
        if (deflateInit2(&stream_, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error("zlib: deflateInit failed");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

}  // namespace

// Pulls chunks until inflate reports the stream end, so any bytes after it in the same chunk or
// later are never read; an input that ends first gives Truncated with the text decoded so far.
Unpacked unpackSettings(const ByteSource& source, std::size_t limit) {
    Inflater inflater;
    z_stream& z = inflater.stream();
    Unpacked result;
    char in[kChunk];
    char out[kChunk];
    for (;;) {
        const std::size_t got = source(in, sizeof in);
        if (got == 0) {
            result.status = UnpackStatus::Truncated;
            return result;
        }
        z.next_in = reinterpret_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(got);
        // A full output buffer may leave decoded text pending in zlib even
        // when all input is taken: inflate again until it has room to spare,
        // or a cut stream loses its last decoded piece.
        while (z.avail_in > 0 || z.avail_out == 0) {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = sizeof out - z.avail_out;
            // Checked before appending, so the text never exceeds the limit: with 1,040,000 bytes
            // held and 16,384 produced, 1,056,384 > 1,048,576 discards everything and returns
            // TooLarge.
            if (result.text.size() + produced > limit) {
                result = {{}, UnpackStatus::TooLarge};
                return result;
            }
            result.text.append(out, produced);
            if (rc == Z_STREAM_END) return result;
            // Z_BUF_ERROR only means no progress was possible with this input, so it is not
            // damage; the outer loop fetches more bytes.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                result.status = UnpackStatus::Damaged;
                return result;
            }
        }
    }
}

// An empty source finishes on the first pull, so it still yields a complete stream that unpacks to
// empty text.
void packSettings(const ByteSource& source, const ByteSink& sink) {
    Deflater deflater;
    z_stream& z = deflater.stream();
    char in[kChunk];
    char out[kChunk];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const std::size_t got = source(in, sizeof in);
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(got);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) throw Error("zlib: deflate failed");
            sink(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
        // After the final drain with Z_FINISH, anything but Z_STREAM_END means the stream was left
        // incomplete.
        if (flush == Z_FINISH && rc != Z_STREAM_END) throw Error("zlib: deflate did not finish");
    }
}

}  // namespace pelicarta
