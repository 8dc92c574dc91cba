#pragma once
// The photo's and the thumbnail's reduction of a 24-bit bitmap, byte for byte
// what FreeImage_Rescale returns with FILTER_BILINEAR: the same weights, the
// same two passes (across the rows, then down the columns) through a 24-bit
// intermediate image, each sum in the same order and rounded the same way.
// Only the order of the work differs: the first pass takes two or four rows
// at once in vector lanes (each lane one row's own sums), and the second goes
// row by row over whole rows instead of column by column, which keeps it in
// the cache.
//
// Taken: a FIT_BITMAP of 24 bits per pixel reduced to a size no larger on
// either side and smaller on at least one. Everything else is left to
// FreeImage_Rescale by the caller.
#include <FreeImage.h>

namespace pelicarta {

bool takesBilinearReduction(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter);

// The vector instructions the sums may run in: the widest the processor has
// (AVX's four lanes where present, else SSE2's two), or one width by name:
// `four` (AVX), `two` (SSE2, which every x86-64 has), `one` (no vector
// instructions: the sums one by one). A width the processor lacks falls back
// to the next narrower one. The bytes are the same either way.
enum class ReductionLanes { widest, four, two, one };

// Whether the processor runs `lanes` as named (`widest` always does).
bool hasReductionLanes(ReductionLanes lanes);

// Only for what takesBilinearReduction takes; nullptr when memory runs out.
// The new bitmap carries the source's metadata and resolution, as
// FreeImage_Rescale's does.
FIBITMAP* bilinearReduction(FIBITMAP* source, int width, int height,
                            ReductionLanes lanes = ReductionLanes::widest);

}  // namespace pelicarta
