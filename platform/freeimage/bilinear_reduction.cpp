#include "platform/freeimage/bilinear_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
// GCC 12 warns of the unset vector that AVX-512's conversions start from
// (_mm512_undefined_*, set to itself on purpose) once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace pelicarta {
namespace {

// One axis of the reduction: for each destination pixel, the first source
// pixel it reads and the weights of the source pixels from there on. The
// same weights and rounding as FreeImage's bilinear rescale: a triangle of
// half-width 1 stretched by the reduction, centred on the destination
// pixel's centre, normalised to sum 1, and trailing zero weights dropped.
struct AxisWeights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> weights;  // `stride` per destination pixel
    int stride = 0;

    const double* of(int u) const { return weights.data() + std::size_t(u) * stride; }
};

double triangle(double distance) {
    distance = std::fabs(distance);
    return distance < 1.0 ? 1.0 - distance : 0.0;
}

// False where a window would not fit the table (not seen for any reduction);
// the reduction is then left to FreeImage.
bool makeAxisWeights(unsigned dstSize, unsigned srcSize, AxisWeights& axis) {
    const double scale = double(dstSize) / double(srcSize);
    const double width = 1.0 / scale;  // a reduction: scale < 1
    const double filterScale = scale;
    axis.stride = 2 * int(std::ceil(width)) + 1;
    axis.first.assign(dstSize, 0);
    axis.count.assign(dstSize, 0);
    axis.weights.assign(std::size_t(dstSize) * axis.stride, 0.0);
    const double offset = 0.5 / scale;
    for (unsigned u = 0; u < dstSize; u++) {
        const double center = double(u) / scale + offset;
        const int left = std::max(0, int(center - width + 0.5));
        const int right = std::min(int(center + width + 0.5), int(srcSize));
        if (right - left <= 0 || right - left > axis.stride) return false;
        double* weights = axis.weights.data() + std::size_t(u) * axis.stride;
        double total = 0;
        for (int src = left; src < right; src++) {
            const double weight =
                filterScale * triangle(filterScale * (double(src) + 0.5 - center));
            weights[src - left] = weight;
            total += weight;
        }
        if (total > 0 && total != 1) {
            for (int src = left; src < right; src++) weights[src - left] /= total;
        }
        int end = right;
        while (weights[end - left - 1] == 0) {
            end--;
            if (end == left) break;
        }
        axis.first[u] = left;
        axis.count[u] = end - left;
    }
    return true;
}

std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value + 0.5), 0, 0xFF));
}

struct Plane {
    std::uint8_t* bits;
    std::size_t pitch;
    std::uint8_t* row(unsigned y) const { return bits + y * pitch; }
};

#if defined(__SSE2__)

// Two lanes of doubles, two rows (or two bytes) side by side: each lane's
// products and sums are the very ones the scalar code would round.
using Lanes = __m128d;

// Bytes k .. k+7 of a row as four pairs of doubles, in order.
void widenEight(const std::uint8_t* bytes, Lanes out[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), zero);
    const __m128i low = _mm_unpacklo_epi16(words, zero);
    const __m128i high = _mm_unpackhi_epi16(words, zero);
    out[0] = _mm_cvtepi32_pd(low);
    out[1] = _mm_cvtepi32_pd(_mm_srli_si128(low, 8));
    out[2] = _mm_cvtepi32_pd(high);
    out[3] = _mm_cvtepi32_pd(_mm_srli_si128(high, 8));
}

// Across the rows, two at a time: the two rows' bytes are interleaved as
// doubles (row a in the low lane, row b in the high one), then every
// destination pixel sums its weighted source pixels left to right, each of
// the three bytes on its own, both rows at once.
void reduceRowPair(const std::uint8_t* a, const std::uint8_t* b, unsigned bytes,
                   const AxisWeights& axis, unsigned dstWidth, double* pairs, std::uint8_t* outA,
                   std::uint8_t* outB) {
    const __m128i zero = _mm_setzero_si128();
    unsigned k = 0;
    for (; k + 8 <= bytes; k += 8) {
        const __m128i mixed =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k)));
        const __m128i low = _mm_unpacklo_epi8(mixed, zero);
        const __m128i high = _mm_unpackhi_epi8(mixed, zero);
        const __m128i q0 = _mm_unpacklo_epi16(low, zero);
        const __m128i q1 = _mm_unpackhi_epi16(low, zero);
        const __m128i q2 = _mm_unpacklo_epi16(high, zero);
        const __m128i q3 = _mm_unpackhi_epi16(high, zero);
        _mm_storeu_pd(pairs + 2 * (k), _mm_cvtepi32_pd(q0));
        _mm_storeu_pd(pairs + 2 * (k + 1), _mm_cvtepi32_pd(_mm_srli_si128(q0, 8)));
        _mm_storeu_pd(pairs + 2 * (k + 2), _mm_cvtepi32_pd(q1));
        _mm_storeu_pd(pairs + 2 * (k + 3), _mm_cvtepi32_pd(_mm_srli_si128(q1, 8)));
        _mm_storeu_pd(pairs + 2 * (k + 4), _mm_cvtepi32_pd(q2));
        _mm_storeu_pd(pairs + 2 * (k + 5), _mm_cvtepi32_pd(_mm_srli_si128(q2, 8)));
        _mm_storeu_pd(pairs + 2 * (k + 6), _mm_cvtepi32_pd(q3));
        _mm_storeu_pd(pairs + 2 * (k + 7), _mm_cvtepi32_pd(_mm_srli_si128(q3, 8)));
    }
    for (; k < bytes; k++) {
        pairs[2 * k] = double(a[k]);
        pairs[2 * k + 1] = double(b[k]);
    }

    alignas(16) double lanes[6];
    for (unsigned x = 0; x < dstWidth; x++) {
        const double* weights = axis.of(int(x));
        const int count = axis.count[x];
        const double* pixel = pairs + std::size_t(axis.first[x]) * 6;
        Lanes c0 = _mm_setzero_pd(), c1 = _mm_setzero_pd(), c2 = _mm_setzero_pd();
        for (int i = 0; i < count; i++) {
            const Lanes weight = _mm_set1_pd(weights[i]);
            c0 = _mm_add_pd(c0, _mm_mul_pd(weight, _mm_loadu_pd(pixel)));
            c1 = _mm_add_pd(c1, _mm_mul_pd(weight, _mm_loadu_pd(pixel + 2)));
            c2 = _mm_add_pd(c2, _mm_mul_pd(weight, _mm_loadu_pd(pixel + 4)));
            pixel += 6;
        }
        _mm_store_pd(lanes, c0);
        _mm_store_pd(lanes + 2, c1);
        _mm_store_pd(lanes + 4, c2);
        outA[0] = toByte(lanes[0]);
        outB[0] = toByte(lanes[1]);
        outA[1] = toByte(lanes[2]);
        outB[1] = toByte(lanes[3]);
        outA[2] = toByte(lanes[4]);
        outB[2] = toByte(lanes[5]);
        outA += 3;
        outB += 3;
    }
}

// With AVX, four rows at a time in four lanes, the same way.
// toByte on four lanes at once: the same add of 0.5, the same truncation (an
// out-of-range sum gives INT_MIN either way), the same clamp.
__attribute__((target("avx"))) inline __m128i bytesOf(__m256d sums) {
    const __m128i whole = _mm256_cvttpd_epi32(_mm256_add_pd(sums, _mm256_set1_pd(0.5)));
    return _mm_min_epi32(_mm_max_epi32(whole, _mm_setzero_si128()), _mm_set1_epi32(0xFF));
}

__attribute__((target("avx"))) void reduceRowQuad(const std::uint8_t* const in[4], unsigned bytes,
                                                  const AxisWeights& axis, unsigned dstWidth,
                                                  double* quads, std::uint8_t* const out[4]) {
    unsigned k = 0;
    for (; k + 8 <= bytes; k += 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[0] + k));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[1] + k));
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[2] + k));
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[3] + k));
        const __m128i ab = _mm_unpacklo_epi8(a, b);
        const __m128i cd = _mm_unpacklo_epi8(c, d);
        const __m128i low = _mm_unpacklo_epi16(ab, cd);  // a0 b0 c0 d0 .. a3 b3 c3 d3
        const __m128i high = _mm_unpackhi_epi16(ab, cd);
        double* to = quads + std::size_t(k) * 4;
        _mm256_storeu_pd(to, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(low)));
        _mm256_storeu_pd(to + 4, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(low, 4))));
        _mm256_storeu_pd(to + 8, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(low, 8))));
        _mm256_storeu_pd(to + 12, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(low, 12))));
        _mm256_storeu_pd(to + 16, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(high)));
        _mm256_storeu_pd(to + 20, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(high, 4))));
        _mm256_storeu_pd(to + 24, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(high, 8))));
        _mm256_storeu_pd(to + 28, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(high, 12))));
    }
    for (; k < bytes; k++) {
        for (int r = 0; r < 4; r++) quads[std::size_t(k) * 4 + r] = double(in[r][k]);
    }

    // Channel-major bytes (c0 of rows 0..3, c1 .., c2 ..) to row-major pixels.
    const __m128i pixels = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, 12, 13, 14, 15);
    alignas(16) std::uint8_t packed[16];
    std::uint8_t* to[4] = {out[0], out[1], out[2], out[3]};
    for (unsigned x = 0; x < dstWidth; x++) {
        const double* weights = axis.of(int(x));
        const int count = axis.count[x];
        const double* pixel = quads + std::size_t(axis.first[x]) * 12;
        __m256d c0 = _mm256_setzero_pd(), c1 = _mm256_setzero_pd(), c2 = _mm256_setzero_pd();
        for (int i = 0; i < count; i++) {
            const __m256d weight = _mm256_set1_pd(weights[i]);
            c0 = _mm256_add_pd(c0, _mm256_mul_pd(weight, _mm256_loadu_pd(pixel)));
            c1 = _mm256_add_pd(c1, _mm256_mul_pd(weight, _mm256_loadu_pd(pixel + 4)));
            c2 = _mm256_add_pd(c2, _mm256_mul_pd(weight, _mm256_loadu_pd(pixel + 8)));
            pixel += 12;
        }
        const __m128i twoChannels = _mm_packus_epi32(bytesOf(c0), bytesOf(c1));
        const __m128i third = bytesOf(c2);
        const __m128i channels = _mm_packus_epi16(twoChannels, _mm_packus_epi32(third, third));
        _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_shuffle_epi8(channels, pixels));
        for (int r = 0; r < 4; r++) {
            std::memcpy(to[r], packed + 3 * r, 3);
            to[r] += 3;
        }
    }
}

// The eight rows' sums of one channel as eight whole numbers: the same add of
// 0.5 and the same truncation as toByte (the clamp comes with the packing).
__attribute__((target("avx512f,avx2"))) inline __m256i wholesOf(__m512d sums) {
    return _mm512_cvttpd_epi32(_mm512_add_pd(sums, _mm512_set1_pd(0.5)));
}

// Two bytes' eight rows (a0 .. h0 a1 .. h1) as two groups of eight lanes.
__attribute__((target("avx512f,avx2"))) inline void storeEights(double* to, __m128i eights) {
    const __m512i words = _mm512_cvtepu8_epi32(eights);
    _mm512_store_pd(to, _mm512_cvtepi32_pd(_mm512_castsi512_si256(words)));
    _mm512_store_pd(to + 8, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(words, 1)));
}

inline __m128i load16(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// With AVX-512, eight rows at a time in eight lanes, the same way (`octs` on
// a 64-byte boundary, for the aligned stores). The target takes in FMA: it is
// -ffp-contract=off that keeps each product rounded on its own before the
// add, as in the scalar code.
__attribute__((target("avx512f,avx2"))) void reduceRowOct(const std::uint8_t* const in[8],
                                                          unsigned bytes, const AxisWeights& axis,
                                                          unsigned dstWidth, double* octs,
                                                          std::uint8_t* const out[8]) {
    // Written out rather than looped over arrays, which the compiler would
    // keep on the stack.
    const std::uint8_t *const r0 = in[0], *const r1 = in[1], *const r2 = in[2], *const r3 = in[3];
    const std::uint8_t *const r4 = in[4], *const r5 = in[5], *const r6 = in[6], *const r7 = in[7];
    unsigned k = 0;
    for (; k + 16 <= bytes; k += 16) {
        // Sixteen bytes of each row, then byte j of the eight rows side by
        // side: unpacked in pairs of rows, fours, then eights.
        const __m128i a = load16(r0 + k), b = load16(r1 + k);
        const __m128i c = load16(r2 + k), d = load16(r3 + k);
        const __m128i e = load16(r4 + k), f = load16(r5 + k);
        const __m128i g = load16(r6 + k), h = load16(r7 + k);
        const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
        const __m128i cdLow = _mm_unpacklo_epi8(c, d), cdHigh = _mm_unpackhi_epi8(c, d);
        const __m128i efLow = _mm_unpacklo_epi8(e, f), efHigh = _mm_unpackhi_epi8(e, f);
        const __m128i ghLow = _mm_unpacklo_epi8(g, h), ghHigh = _mm_unpackhi_epi8(g, h);
        const __m128i abcd0 = _mm_unpacklo_epi16(abLow, cdLow);  // a0 b0 c0 d0 .. a3 b3 c3 d3
        const __m128i abcd4 = _mm_unpackhi_epi16(abLow, cdLow);
        const __m128i abcd8 = _mm_unpacklo_epi16(abHigh, cdHigh);
        const __m128i abcd12 = _mm_unpackhi_epi16(abHigh, cdHigh);
        const __m128i efgh0 = _mm_unpacklo_epi16(efLow, ghLow);
        const __m128i efgh4 = _mm_unpackhi_epi16(efLow, ghLow);
        const __m128i efgh8 = _mm_unpacklo_epi16(efHigh, ghHigh);
        const __m128i efgh12 = _mm_unpackhi_epi16(efHigh, ghHigh);
        double* to = octs + std::size_t(k) * 8;
        storeEights(to, _mm_unpacklo_epi32(abcd0, efgh0));
        storeEights(to + 16, _mm_unpackhi_epi32(abcd0, efgh0));
        storeEights(to + 32, _mm_unpacklo_epi32(abcd4, efgh4));
        storeEights(to + 48, _mm_unpackhi_epi32(abcd4, efgh4));
        storeEights(to + 64, _mm_unpacklo_epi32(abcd8, efgh8));
        storeEights(to + 80, _mm_unpackhi_epi32(abcd8, efgh8));
        storeEights(to + 96, _mm_unpacklo_epi32(abcd12, efgh12));
        storeEights(to + 112, _mm_unpackhi_epi32(abcd12, efgh12));
    }
    for (; k < bytes; k++) {
        for (int r = 0; r < 8; r++) octs[std::size_t(k) * 8 + r] = double(in[r][k]);
    }

    // Per 128-bit half, channel-major bytes (c0 of four rows, c1 .., c2 ..)
    // to one row's pixel in each four bytes, its fourth byte left over.
    const __m256i pixels = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m256i byteMax = _mm256_set1_epi16(0xFF);
    alignas(32) std::uint8_t packed[32];
    // Held apart: the byte stores could write over an array of them.
    std::uint8_t *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
    std::uint8_t *o4 = out[4], *o5 = out[5], *o6 = out[6], *o7 = out[7];
    for (unsigned x = 0; x < dstWidth; x++) {
        const double* weights = axis.of(int(x));
        const int count = axis.count[x];
        const double* pixel = octs + std::size_t(axis.first[x]) * 24;
        __m512d c0 = _mm512_setzero_pd(), c1 = _mm512_setzero_pd(), c2 = _mm512_setzero_pd();
        for (int i = 0; i < count; i++) {
            const __m512d weight = _mm512_set1_pd(weights[i]);
            c0 = _mm512_add_pd(c0, _mm512_mul_pd(weight, _mm512_loadu_pd(pixel)));
            c1 = _mm512_add_pd(c1, _mm512_mul_pd(weight, _mm512_loadu_pd(pixel + 8)));
            c2 = _mm512_add_pd(c2, _mm512_mul_pd(weight, _mm512_loadu_pd(pixel + 16)));
            pixel += 24;
        }
        // The clamp to 0 .. 255: the packing to unsigned words takes what is
        // below 0 (INT_MIN for an out-of-range sum too) to 0, the min the rest.
        const __m256i twoChannels =
            _mm256_min_epu16(_mm256_packus_epi32(wholesOf(c0), wholesOf(c1)), byteMax);
        const __m256i third = wholesOf(c2);
        const __m256i thirdTwice = _mm256_min_epu16(_mm256_packus_epi32(third, third), byteMax);
        // Rows 0..3 in the low half, 4..7 in the high one.
        const __m256i channels = _mm256_packus_epi16(twoChannels, thirdTwice);
        _mm256_store_si256(reinterpret_cast<__m256i*>(packed),
                           _mm256_shuffle_epi8(channels, pixels));
        // Four bytes at once, the fourth written over by the next pixel; the
        // rows' last pixel gets its three alone.
        if (x + 1 < dstWidth) {
            std::memcpy(o0, packed, 4);
            std::memcpy(o1, packed + 4, 4);
            std::memcpy(o2, packed + 8, 4);
            std::memcpy(o3, packed + 12, 4);
            std::memcpy(o4, packed + 16, 4);
            std::memcpy(o5, packed + 20, 4);
            std::memcpy(o6, packed + 24, 4);
            std::memcpy(o7, packed + 28, 4);
        } else {
            std::memcpy(o0, packed, 3);
            std::memcpy(o1, packed + 4, 3);
            std::memcpy(o2, packed + 8, 3);
            std::memcpy(o3, packed + 12, 3);
            std::memcpy(o4, packed + 16, 3);
            std::memcpy(o5, packed + 20, 3);
            std::memcpy(o6, packed + 24, 3);
            std::memcpy(o7, packed + 28, 3);
        }
        o0 += 3, o1 += 3, o2 += 3, o3 += 3, o4 += 3, o5 += 3, o6 += 3, o7 += 3;
    }
}

// One weighted source row added into the row of sums, eight bytes at a time.
__attribute__((target("avx"))) void addRowAvx(double* sum, const std::uint8_t* in, unsigned whole,
                                              double weight) {
    const __m256d w = _mm256_set1_pd(weight);
    for (unsigned k = 0; k < whole; k += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
        const __m256d low = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
        const __m256d high = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)));
        _mm256_storeu_pd(sum + k, _mm256_add_pd(_mm256_loadu_pd(sum + k), _mm256_mul_pd(w, low)));
        _mm256_storeu_pd(sum + k + 4,
                         _mm256_add_pd(_mm256_loadu_pd(sum + k + 4), _mm256_mul_pd(w, high)));
    }
}

void addRowSse2(double* sum, const std::uint8_t* in, unsigned whole, double weight) {
    const Lanes w = _mm_set1_pd(weight);
    for (unsigned k = 0; k < whole; k += 8) {
        Lanes v[4];
        widenEight(in + k, v);
        for (int j = 0; j < 4; j++) {
            double* lane = sum + k + 2 * j;
            _mm_storeu_pd(lane, _mm_add_pd(_mm_loadu_pd(lane), _mm_mul_pd(w, v[j])));
        }
    }
}

bool avxPresent() {
    static const bool present = __builtin_cpu_supports("avx");
    return present;
}

bool avx512Present() {
    static const bool present = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
    return present;
}

bool useAvx(ReductionLanes lanes) { return lanes != ReductionLanes::two && avxPresent(); }

// How many rows the pass across the rows takes at once.
unsigned rowLanes(ReductionLanes lanes) {
    if ((lanes == ReductionLanes::widest || lanes == ReductionLanes::eight) && avx512Present())
        return 8;
    return useAvx(lanes) ? 4 : 2;
}

void reduceRows(const Plane& src, unsigned rows, unsigned srcWidth, const AxisWeights& axis,
                unsigned dstWidth, const Plane& dst, ReductionLanes lanes) {
    const unsigned bytes = srcWidth * 3;
    std::vector<std::uint8_t> spare(std::size_t(dstWidth) * 3);
    const unsigned width = rowLanes(lanes);
    if (width > 2) {
        // On a 64-byte boundary, so that no load of a pixel's lanes straddles
        // two cache lines.
        std::vector<double> buffer(std::size_t(bytes) * width + 8);
        double* const interleaved =
            buffer.data() + (8 - reinterpret_cast<std::uintptr_t>(buffer.data()) / 8 % 8) % 8;
        for (unsigned y = 0; y < rows; y += width) {
            // Past the last row, the last row again, its results thrown away.
            const std::uint8_t* in[8];
            std::uint8_t* out[8];
            for (unsigned r = 0; r < width; r++) {
                const bool past = y + r >= rows;
                in[r] = src.row(past ? rows - 1 : y + r);
                out[r] = past ? spare.data() : dst.row(y + r);
            }
            if (width == 8)
                reduceRowOct(in, bytes, axis, dstWidth, interleaved, out);
            else
                reduceRowQuad(in, bytes, axis, dstWidth, interleaved, out);
        }
        return;
    }
    std::vector<double> pairs(std::size_t(bytes) * 2);
    for (unsigned y = 0; y < rows; y += 2) {
        // An odd last row goes with itself, its copy's result thrown away.
        const bool single = y + 1 == rows;
        reduceRowPair(src.row(y), src.row(single ? y : y + 1), bytes, axis, dstWidth, pairs.data(),
                      dst.row(y), single ? spare.data() : dst.row(y + 1));
    }
}

// Down the columns, computed row by row: each destination row adds its
// weighted source rows, first of the window first, into one row of sums, so
// every byte's sum runs in the same order as a column walk would.
void reduceColumns(const Plane& src, unsigned rowBytes, const AxisWeights& axis, unsigned dstHeight,
                   const Plane& dst, ReductionLanes lanes) {
    std::vector<double> sums(rowBytes);
    double* const sum = sums.data();
    const unsigned whole = rowBytes / 8 * 8;
    const auto addRow = useAvx(lanes) ? addRowAvx : addRowSse2;
    for (unsigned y = 0; y < dstHeight; y++) {
        const double* weights = axis.of(int(y));
        const int count = axis.count[y];
        const unsigned first = unsigned(axis.first[y]);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = 0; i < count; i++) {
            const std::uint8_t* in = src.row(first + unsigned(i));
            addRow(sum, in, whole, weights[i]);
            for (unsigned k = whole; k < rowBytes; k++) sum[k] += weights[i] * double(in[k]);
        }
        std::uint8_t* out = dst.row(y);
        for (unsigned k = 0; k < rowBytes; k++) out[k] = toByte(sum[k]);
    }
}

#else

// Across each row: every destination pixel sums its weighted source pixels
// left to right, each of the three bytes on its own.
void reduceRows(const Plane& src, unsigned rows, unsigned /*srcWidth*/, const AxisWeights& axis,
                unsigned dstWidth, const Plane& dst, ReductionLanes /*lanes*/) {
    for (unsigned y = 0; y < rows; y++) {
        const std::uint8_t* in = src.row(y);
        std::uint8_t* out = dst.row(y);
        for (unsigned x = 0; x < dstWidth; x++) {
            const double* weights = axis.of(int(x));
            const int count = axis.count[x];
            const std::uint8_t* pixel = in + std::size_t(axis.first[x]) * 3;
            double c0 = 0, c1 = 0, c2 = 0;
            for (int i = 0; i < count; i++) {
                const double weight = weights[i];
                c0 += weight * double(pixel[0]);
                c1 += weight * double(pixel[1]);
                c2 += weight * double(pixel[2]);
                pixel += 3;
            }
            out[0] = toByte(c0);
            out[1] = toByte(c1);
            out[2] = toByte(c2);
            out += 3;
        }
    }
}

// Down the columns, computed row by row: each destination row adds its
// weighted source rows, first of the window first, into one row of sums, so
// every byte's sum runs in the same order as a column walk would.
void reduceColumns(const Plane& src, unsigned rowBytes, const AxisWeights& axis, unsigned dstHeight,
                   const Plane& dst, ReductionLanes /*lanes*/) {
    std::vector<double> sums(rowBytes);
    double* const sum = sums.data();
    for (unsigned y = 0; y < dstHeight; y++) {
        const double* weights = axis.of(int(y));
        const int count = axis.count[y];
        const unsigned first = unsigned(axis.first[y]);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = 0; i < count; i++) {
            const double weight = weights[i];
            const std::uint8_t* in = src.row(first + unsigned(i));
            for (unsigned k = 0; k < rowBytes; k++) sum[k] += weight * double(in[k]);
        }
        std::uint8_t* out = dst.row(y);
        for (unsigned k = 0; k < rowBytes; k++) out[k] = toByte(sum[k]);
    }
}

#endif

}  // namespace

bool hasReductionLanes(ReductionLanes lanes) {
#if defined(__SSE2__)
    switch (lanes) {
    case ReductionLanes::eight:
        return avx512Present();
    case ReductionLanes::four:
        return avxPresent();
    default:
        return true;
    }
#else
    return lanes == ReductionLanes::widest;
#endif
}

bool takesBilinearReduction(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter) {
    if (source == nullptr || filter != FILTER_BILINEAR || !FreeImage_HasPixels(source))
        return false;
    if (FreeImage_GetImageType(source) != FIT_BITMAP || FreeImage_GetBPP(source) != 24)
        return false;
    const int srcWidth = static_cast<int>(FreeImage_GetWidth(source));
    const int srcHeight = static_cast<int>(FreeImage_GetHeight(source));
    return width > 0 && height > 0 && width <= srcWidth && height <= srcHeight &&
           (width < srcWidth || height < srcHeight);
}

FIBITMAP* bilinearReduction(FIBITMAP* source, int width, int height, ReductionLanes lanes) {
    const unsigned srcWidth = FreeImage_GetWidth(source);
    const unsigned srcHeight = FreeImage_GetHeight(source);
    const unsigned dstWidth = unsigned(width);
    const unsigned dstHeight = unsigned(height);
    const bool across = dstWidth != srcWidth;
    const bool down = dstHeight != srcHeight;

    AxisWeights columns;
    AxisWeights rows;
    try {
        if ((across && !makeAxisWeights(dstWidth, srcWidth, columns)) ||
            (down && !makeAxisWeights(dstHeight, srcHeight, rows)))
            return FreeImage_Rescale(source, width, height, FILTER_BILINEAR);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    FIBITMAP* result = FreeImage_AllocateT(FIT_BITMAP, width, height, 24, 0, 0, 0);
    if (result == nullptr) return nullptr;
    const Plane src{FreeImage_GetBits(source), FreeImage_GetPitch(source)};
    const Plane dst{FreeImage_GetBits(result), FreeImage_GetPitch(result)};

    // Scanline 0 is the bottom row in source, intermediate and result alike,
    // so the rows are taken as they lie.
    try {
        if (across && down) {
            const std::size_t rowBytes = std::size_t(dstWidth) * 3;
            // Every byte is written before it is read: no need to clear it.
            const std::unique_ptr<std::uint8_t[]> between(new std::uint8_t[rowBytes * srcHeight]);
            const Plane narrowed{between.get(), rowBytes};
            reduceRows(src, srcHeight, srcWidth, columns, dstWidth, narrowed, lanes);
            reduceColumns(narrowed, unsigned(rowBytes), rows, dstHeight, dst, lanes);
        } else if (across) {
            reduceRows(src, srcHeight, srcWidth, columns, dstWidth, dst, lanes);
        } else {
            reduceColumns(src, dstWidth * 3, rows, dstHeight, dst, lanes);
        }
    } catch (const std::bad_alloc&) {
        FreeImage_Unload(result);
        return nullptr;
    }
    FreeImage_CloneMetadata(result, source);
    return result;
}

}  // namespace pelicarta
