#pragma once
// The messages between the program and its preparation workers, over a
// stream (a pipe or a socket pair): each message is a frame of a 4-byte
// big-endian length and that many bytes, at most kMaxFrame. A job is five
// fields (source, photo target, thumbnail target, the four size limits as
// decimal text "W,H,TW,TH"); a result is one field, "ok" or "error" followed
// by a space and the text. Fields are a 4-byte big-endian length and bytes.
// A worker's first frame, sent once it has started (its libraries loaded),
// is the one field "ready": a worker that ends before it never started.
//
// FrameReader takes bytes as they arrive and hands out whole frames; a frame
// that declares more than kMaxFrame puts it in error for good (the peer is
// not to be trusted any more). Nothing here blocks or allocates beyond one
// frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/photo_preparer.h"

namespace pelicarta {

constexpr std::size_t kMaxFrame = 64 * 1024;

std::string encodeFrame(const std::string& payload);

std::string encodeJob(const PrepJob& job);
std::optional<PrepJob> decodeJob(const std::string& payload);
std::string encodeResult(const PrepResult& result);
std::optional<PrepResult> decodeResult(const std::string& payload);
std::string encodeReady();
bool isReady(const std::string& payload);

class FrameReader {
public:
    void feed(const char* data, std::size_t size);
    // The next whole frame's payload, if one has arrived.
    std::optional<std::string> next();
    bool failed() const { return failed_; }
    bool empty() const { return buffer_.empty(); }

private:
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace pelicarta
