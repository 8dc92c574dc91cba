#pragma once
// The benchmark's 100 source photos: 50 of 4000 x 3000 and 50 of 1600 x 1200,
// interleaved, each different, with photo-like content (smooth shapes, edges
// and sensor-like noise) so that their JPEG sizes are those of real cameras.
// Written once into a cache folder and reused while they are all there.
#include <string>
#include <vector>

namespace pelicarta::bench {

struct PhotoSet {
    std::vector<std::string> paths;
    long long totalBytes = 0;
};

PhotoSet ensurePhotoSet(const std::string& cacheDir);

}  // namespace pelicarta::bench
