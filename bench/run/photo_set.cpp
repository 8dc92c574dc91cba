/*
 * Builds the benchmark's source photos in a cache folder, painting each missing one with FreeImage
 * and saving it as JPEG. ensurePhotoSet walks the indices, picks the size from the index's parity,
 * paints only absent files and sums the sizes of all of them. paint fills a 24-bit bitmap from
 * precomputed row and column waves plus noise seeded by the index, so one index always gives the
 * same image.
 */
#include "bench/run/photo_set.h"

#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace pelicarta::bench {
namespace {

constexpr int kPhotos = 100;
constexpr int kJpegQuality = 92;

struct Noise {
    std::uint32_t state;
    // A xorshift step; the low four bits give noise from -8 to 7.
    int next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state & 15) - 8;
    }
};

std::uint8_t clampByte(double v) {
    // Clamps to 0..255 before the cast, which truncates: 254.7 becomes 254.
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Separable waves (cheap on 12 megapixels), a bright disc and a dark horizon
// band, then noise: about 3 MB at 4000 x 3000, as from a compact camera.
FIBITMAP* paint(int width, int height, int seed) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (bitmap == nullptr) throw std::runtime_error("cannot allocate a photo bitmap");
    // Precomputing the column and row terms leaves only multiplications per pixel: each wave is a
    // product of one column term and one row term.
    std::vector<double> sx(width), cx(width), sy(height), cy(height);
    // k runs from 9 to 15, so neighbouring seeds differ in wave frequency.
    const double k = 9.0 + seed % 7;
    for (int x = 0; x < width; ++x) {
        const double fx = static_cast<double>(x) / width;
        sx[x] = std::sin(fx * k * 2.3 + seed);
        cx[x] = std::cos(fx * 31.0 - seed * 0.7);
    }
    for (int y = 0; y < height; ++y) {
        const double fy = static_cast<double>(y) / height;
        sy[y] = std::sin(fy * 13.0 + seed * 0.3);
        cy[y] = std::cos(fy * k);
    }
    Noise noise{static_cast<std::uint32_t>(0x9E3779B9u * (seed + 1))};
    const double discX = 0.2 + (seed % 5) * 0.15;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        const double fy = static_cast<double>(y) / height;
        const bool horizon = fy > 0.42 && fy < 0.47;
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            const double wave = sx[x] * cy[y] + 0.5 * cx[x] * sy[y];
            const bool disc = (fx - discX) * (fx - discX) + (fy - 0.65) * (fy - 0.65) < 0.015;
            const int n = noise.next();
            line[FI_RGBA_RED] = clampByte((disc ? 235 : 120 + 70 * wave) + n);
            line[FI_RGBA_GREEN] =
                clampByte((horizon ? 40 : 50 + 160 * fx * (1 - fy) + 25 * wave) + n);
            // Blue gets the noise halved by the shift.
            line[FI_RGBA_BLUE] = clampByte((fx + fy > 1.25 ? 35 : 210 - 140 * fy) + (n >> 1));
            line += 3;
        }
    }
    return bitmap;
}

std::string photoPath(const std::string& dir, int index, int width, int height) {
    char name[64];
    std::snprintf(name, sizeof name, "/foto%03d-%dx%d.jpg", index, width, height);
    return dir + name;
}

}  // namespace

PhotoSet ensurePhotoSet(const std::string& cacheDir) {
    std::filesystem::create_directories(cacheDir);
    PhotoSet set;
    int written = 0;
    for (int i = 0; i < kPhotos; ++i) {
        // Even indices are 4000 x 3000 and odd ones 1600 x 1200, so the 100 photos alternate, 50
        // of each.
        const bool large = i % 2 == 0;
        const int w = large ? 4000 : 1600;
        const int h = large ? 3000 : 1200;
        const std::string path = photoPath(cacheDir, i, w, h);
        if (!std::filesystem::exists(path)) {
            FIBITMAP* bitmap = paint(w, h, i);
            // Saving under a .part name and renaming afterward leaves no file under the final name
            // if writing stops midway, so the next call paints it again.
            const std::string partial = path + ".part";
            const BOOL ok = FreeImage_Save(FIF_JPEG, bitmap, partial.c_str(), kJpegQuality);
            FreeImage_Unload(bitmap);
            if (!ok) throw std::runtime_error("cannot write " + partial);
            std::filesystem::rename(partial, path);
            ++written;
        }
        set.totalBytes += static_cast<long long>(std::filesystem::file_size(path));
        set.paths.push_back(path);
    }
    if (written > 0) std::printf("wrote %d photos into %s\n", written, cacheDir.c_str());
    return set;
}

}  // namespace pelicarta::bench
