#pragma once
// Size at which a picture is drawn in the preview box: never enlarged; a larger
// one is scaled down keeping its proportions, the fraction dropped.
namespace pelicarta {

struct PreviewSize {
    int width = 0;
    int height = 0;
    bool operator==(const PreviewSize&) const = default;
};

constexpr int kPreviewBox = 105;

PreviewSize fitPreview(int width, int height, int box = kPreviewBox);

}  // namespace pelicarta
