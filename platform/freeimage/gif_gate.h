#pragma once
// The gate every GIF passes before FreeImage sees it: FreeImage walks every
// block of a GIF when it opens one and keeps its comments and application
// blocks as metadata, so only the blocks that make the picture reach it.
//
// Contract: the blocks are walked with every length checked against the
// bytes there are; the copy keeps the header, the colour tables, each frame
// (descriptor, table and image data) and well-formed graphic control blocks
// (transparency and timing), and drops comment, plain-text, application and
// unknown extensions. A file that ends without its trailer, or with bytes
// that start no block, ends there; a frame cut short is kept as it is. It refuses,
// with a Portuguese text, a file that is not a GIF, that holds no frame, or
// that holds more than kMaxGifFrames frames.
#include <string>

namespace pelicarta {

constexpr int kMaxGifFrames = 10000;

// Throws Error on a file it refuses.
std::string passGifGate(const std::string& file);

}  // namespace pelicarta
