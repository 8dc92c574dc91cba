#pragma once
// The same work done with public tools: the plain FreeImage calls that
// prepare each photo and thumbnail (load with the JPEG size hint of the
// photo's 500 pixels, MakeThumbnail twice,
// save at quality 80 and 85), then one curl process that stores every file
// over one FTP connection in active mode, into the layout the program uses
// (/fotos/<code>/ and /fotos/<code>\thumbs/), then one curl process per
// photo for its registration GET.
#include <string>
#include <vector>

#include "bench/run/bench_world.h"

namespace pelicarta::bench {

PassResult runReference(const BenchWorld& world, const std::vector<std::string>& photos,
                        int gallery);

}  // namespace pelicarta::bench
