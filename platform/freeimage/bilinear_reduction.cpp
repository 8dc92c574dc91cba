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
#include <immintrin.h>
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

#endif

// Across each row, one row at a time: every destination pixel sums its
// weighted source pixels left to right, each of the three bytes on its own.
void reduceRowsScalar(const Plane& src, unsigned rows, const AxisWeights& axis, unsigned dstWidth,
                      const Plane& dst) {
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

// How many lanes the sums run in: 1 (no vector instructions), 2 (SSE2) or 4
// (AVX).
unsigned laneCount(ReductionLanes lanes) {
#if defined(__SSE2__)
    if (lanes == ReductionLanes::one) return 1;
    return lanes != ReductionLanes::two && avxPresent() ? 4 : 2;
#else
    (void)lanes;
    return 1;
#endif
}

void reduceRows(const Plane& src, unsigned rows, unsigned srcWidth, const AxisWeights& axis,
                unsigned dstWidth, const Plane& dst, unsigned lanes) {
    if (lanes == 1) return reduceRowsScalar(src, rows, axis, dstWidth, dst);
#if defined(__SSE2__)
    const unsigned bytes = srcWidth * 3;
    std::vector<std::uint8_t> spare(std::size_t(dstWidth) * 3);
    if (lanes == 4) {
        // On a 64-byte boundary, so that no load of a pixel's lanes straddles
        // two cache lines.
        std::vector<double> buffer(std::size_t(bytes) * 4 + 8);
        double* const interleaved =
            buffer.data() + (8 - reinterpret_cast<std::uintptr_t>(buffer.data()) / 8 % 8) % 8;
        for (unsigned y = 0; y < rows; y += 4) {
            // Past the last row, the last row again, its results thrown away.
            const std::uint8_t* in[4];
            std::uint8_t* out[4];
            for (unsigned r = 0; r < 4; r++) {
                const bool past = y + r >= rows;
                in[r] = src.row(past ? rows - 1 : y + r);
                out[r] = past ? spare.data() : dst.row(y + r);
            }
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
#else
    (void)srcWidth;
#endif
}

// Down the columns, computed row by row: each destination row adds its
// weighted source rows, first of the window first, into one row of sums, so
// every byte's sum runs in the same order as a column walk would.
void reduceColumns(const Plane& src, unsigned rowBytes, const AxisWeights& axis, unsigned dstHeight,
                   const Plane& dst, unsigned lanes) {
    std::vector<double> sums(rowBytes);
    double* const sum = sums.data();
    // The bytes the vector lanes take, eight at a time; the rest one by one.
    unsigned whole = 0;
    void (*addRow)(double*, const std::uint8_t*, unsigned, double) = nullptr;
#if defined(__SSE2__)
    if (lanes > 1) {
        whole = rowBytes / 8 * 8;
        addRow = lanes == 4 ? addRowAvx : addRowSse2;
    }
#else
    (void)lanes;
#endif
    for (unsigned y = 0; y < dstHeight; y++) {
        const double* weights = axis.of(int(y));
        const int count = axis.count[y];
        const unsigned first = unsigned(axis.first[y]);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = 0; i < count; i++) {
            const double weight = weights[i];
            const std::uint8_t* in = src.row(first + unsigned(i));
            if (addRow != nullptr) addRow(sum, in, whole, weight);
            for (unsigned k = whole; k < rowBytes; k++) sum[k] += weight * double(in[k]);
        }
        std::uint8_t* out = dst.row(y);
        for (unsigned k = 0; k < rowBytes; k++) out[k] = toByte(sum[k]);
    }
}

}  // namespace

bool hasReductionLanes(ReductionLanes lanes) {
    switch (lanes) {
#if defined(__SSE2__)
    case ReductionLanes::four:
        return avxPresent();
    case ReductionLanes::two:
        return true;
#else
    case ReductionLanes::four:
    case ReductionLanes::two:
        return false;
#endif
    default:
        return true;
    }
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
    const unsigned count = laneCount(lanes);

    // Scanline 0 is the bottom row in source, intermediate and result alike,
    // so the rows are taken as they lie.
    try {
        if (across && down) {
            const std::size_t rowBytes = std::size_t(dstWidth) * 3;
            // Every byte is written before it is read: no need to clear it.
            const std::unique_ptr<std::uint8_t[]> between(new std::uint8_t[rowBytes * srcHeight]);
            const Plane narrowed{between.get(), rowBytes};
            reduceRows(src, srcHeight, srcWidth, columns, dstWidth, narrowed, count);
            reduceColumns(narrowed, unsigned(rowBytes), rows, dstHeight, dst, count);
        } else if (across) {
            reduceRows(src, srcHeight, srcWidth, columns, dstWidth, dst, count);
        } else {
            reduceColumns(src, dstWidth * 3, rows, dstHeight, dst, count);
        }
    } catch (const std::bad_alloc&) {
        FreeImage_Unload(result);
        return nullptr;
    }
    FreeImage_CloneMetadata(result, source);
    return result;
}

}  // namespace pelicarta
