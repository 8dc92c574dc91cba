// Writes the demo's sample photos: simple landscapes drawn pixel by pixel, in
// the sizes a camera or a scanner gives (JPEG, and one GIF).
// Usage: pelicarta-demo-photos <folder>
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// One picture to write: its size in pixels, the sun's horizontal place as a fraction of the width,
// a 0-to-1 colour shift, and the file format.
struct Scene {
    const char* name;  // UTF-8 file name
    int width;
    int height;
    double sunX;
    double hue;  // 0 morning, 1 evening
    FREE_IMAGE_FORMAT format;
};

// Clamps before the cast so that an out-of-range sum saturates; e.g. sky red with hue 1 and fy 1
// is 120 + 120 + 60 = 300, giving 255.
BYTE clampByte(double v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

FIBITMAP* draw(const Scene& s) {
    FIBITMAP* bitmap = FreeImage_Allocate(s.width, s.height, 24);
    if (!bitmap) return nullptr;
    for (int y = 0; y < s.height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        const double fy = 1.0 - static_cast<double>(y) / s.height;  // 0 at the top
        for (int x = 0; x < s.width; ++x) {
            const double fx = static_cast<double>(x) / s.width;
            const double hill1 = 0.62 + 0.08 * std::sin(fx * 6.0 + s.hue * 2.0);
            const double hill2 = 0.75 + 0.05 * std::sin(fx * 11.0 + 1.3);
            // Scales the horizontal distance by the aspect ratio so the sun comes out round; e.g.
            // at 4000 x 3000 a step of 0.1 in fx counts as 0.133.
            const double dx = (fx - s.sunX) * s.width / s.height;
            // Squared distance from the sun's centre at fy 0.28; below 0.006 the pixel is sun, a
            // radius of about 0.077 of the height.
            const double sun = dx * dx + (fy - 0.28) * (fy - 0.28);
            double r, g, b;
            // The bands are tested from the bottom up: below hill2 the foreground, between the two
            // curves the farther hill, then the sun disc, otherwise sky.
            if (fy > hill2) {
                r = 40 + 30 * fx;
                g = 110 + 40 * (1 - fy);
                b = 50;
            } else if (fy > hill1) {
                r = 70;
                g = 140 - 60 * (fy - hill1) / 0.2;
                b = 70 + 20 * fx;
            } else if (sun < 0.006) {
                r = 255;
                g = 230 - 60 * s.hue;
                b = 120;
            } else {
                r = 120 + 120 * s.hue + 60 * fy;
                g = 170 + 40 * fy - 60 * s.hue;
                b = 235 - 90 * s.hue;
            }
            line[FI_RGBA_RED] = clampByte(r);
            line[FI_RGBA_GREEN] = clampByte(g);
            line[FI_RGBA_BLUE] = clampByte(b);
            // Moves on 3 bytes per pixel, matching the 24-bit allocation; FI_RGBA_* give each
            // channel's byte within a pixel.
            line += 3;
        }
    }
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelicarta-demo-photos <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Scene scenes[] = {
        {"Praia do Sol 2008.JPG", 4000, 3000, 0.7, 0.1, FIF_JPEG},
        {"A\xC3\xA7\xC3\xA3o \xC3\x93tima.jpg", 1600, 1200, 0.3, 0.8, FIF_JPEG},
        {"Serra da Mantiqueira.jpeg", 1200, 1600, 0.5, 0.4, FIF_JPEG},
        {"Fotografia_do_casamento.JPEG", 2048, 1536, 0.2, 0.6, FIF_JPEG},
        {"festa junina.gif", 800, 600, 0.8, 0.9, FIF_GIF},
    };
    int failures = 0;
    for (const Scene& s : scenes) {
        const std::string path = folder + "/" + s.name;
        FIBITMAP* bitmap = draw(s);
        // GIF holds at most 256 colours, so the drawing is quantized first; the 24-bit bitmap is
        // unloaded and only the quantized one kept, which may be null.
        if (bitmap && s.format == FIF_GIF) {
            FIBITMAP* eight = FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT);
            FreeImage_Unload(bitmap);
            bitmap = eight;
        }
        // 90 is the JPEG quality; a null bitmap or a failed save each count as one failure, and
        // the loop goes on to the next scene.
        const bool ok =
            bitmap && FreeImage_Save(s.format, bitmap, path.c_str(), s.format == FIF_JPEG ? 90 : 0);
        if (bitmap) FreeImage_Unload(bitmap);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // Exits 1 if any scene failed, 2 for wrong usage.
    return failures == 0 ? 0 : 1;
}
