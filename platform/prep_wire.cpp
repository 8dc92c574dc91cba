/*
 * Turns jobs, results and the ready marker into payloads of length-prefixed fields, wraps a
 * payload in a length-prefixed frame, and parses both back. The encoders build payloads with
 * putField, and encodeFrame prefixes one for the stream. The decoders split a payload with
 * fields(), which rejects a payload with bytes missing or left over. FrameReader gathers stream
 * bytes and hands out one payload at a time, failing for good once a declared length exceeds
 * kMaxFrame.
 */
#include "platform/prep_wire.h"

#include <cstdio>
#include <vector>

namespace pelicarta {
namespace {

// Writes the four bytes most significant first; for example, 300 gives 00 00 01 2C. A size above
// 2^32-1 would lose its high bits.
void putLength(std::string& out, std::size_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
}

// The caller must ensure that at+4 does not pass in.size(). Casting to unsigned char keeps bytes
// above 0x7F from sign-extending into n.
std::uint32_t getLength(const std::string& in, std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(in[at + i]);
    return n;
}

void putField(std::string& out, const std::string& field) {
    putLength(out, field.size());
    out += field;
}

std::optional<std::vector<std::string>> fields(const std::string& payload, std::size_t count) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (out.size() < count) {
        // Because at never passes payload.size(), the difference cannot wrap, and a truncated
        // header returns nullopt.
        if (payload.size() - at < 4) return std::nullopt;
        const std::uint32_t n = getLength(payload, at);
        at += 4;
        if (payload.size() - at < n) return std::nullopt;
        out.push_back(payload.substr(at, n));
        at += n;
    }
    // Bytes left after the expected fields make the payload invalid, so a result of "ok" followed
    // by a stray field is refused.
    if (at != payload.size()) return std::nullopt;
    return out;
}

}  // namespace

std::string encodeFrame(const std::string& payload) {
    std::string out;
    putLength(out, payload.size());
    return out + payload;
}

std::string encodeJob(const PrepJob& job) {
    std::string out;
    putField(out, job.source);
    putField(out, job.photoTarget);
    putField(out, job.thumbTarget);
    const PrepLimits& l = job.limits;
    putField(out, std::to_string(l.photoWidth) + "," + std::to_string(l.photoHeight) + "," +
                      std::to_string(l.thumbWidth) + "," + std::to_string(l.thumbHeight));
    return out;
}

std::optional<PrepJob> decodeJob(const std::string& payload) {
    const auto f = fields(payload, 4);
    if (!f) return std::nullopt;
    PrepJob job{(*f)[0], (*f)[1], (*f)[2], PrepLimits{}};
    PrepLimits& l = job.limits;
    char end = 0;
    // The trailing %c catches text after the fourth number: "1,2,3,4x" makes sscanf return 5, so
    // the job is refused.
    if (std::sscanf((*f)[3].c_str(), "%d,%d,%d,%d%c", &l.photoWidth, &l.photoHeight, &l.thumbWidth,
                    &l.thumbHeight, &end) != 4)
        return std::nullopt;
    return job;
}

std::string encodeResult(const PrepResult& result) {
    std::string out;
    putField(out, result.error ? "error " + *result.error : std::string("ok"));
    return out;
}

std::optional<PrepResult> decodeResult(const std::string& payload) {
    const auto f = fields(payload, 1);
    if (!f) return std::nullopt;
    const std::string& text = (*f)[0];
    if (text == "ok") return PrepResult{};
    // This is a prefix test at position 0; substr(6) drops "error ", so "error falhou" yields
    // "falhou".
    if (text.rfind("error ", 0) == 0) return PrepResult{text.substr(6)};
    return std::nullopt;
}

std::string encodeReady() {
    std::string out;
    putField(out, "ready");
    return out;
}

bool isReady(const std::string& payload) {
    const auto f = fields(payload, 1);
    return f && (*f)[0] == "ready";
}

void FrameReader::feed(const char* data, std::size_t size) {
    if (failed_) return;
    buffer_.append(data, size);
    // A reader that is drained after every feed never holds two whole frames.
    if (buffer_.size() > 2 * (kMaxFrame + 4)) failed_ = true;
    // An oversized frame is caught as soon as its header arrives, without waiting for its body.
    if (buffer_.size() >= 4 && getLength(buffer_, 0) > kMaxFrame) failed_ = true;
}

std::optional<std::string> FrameReader::next() {
    if (failed_ || buffer_.size() < 4) return std::nullopt;
    const std::uint32_t n = getLength(buffer_, 0);
    if (n > kMaxFrame) {
        failed_ = true;
        return std::nullopt;
    }
    // A partial body stays buffered until a later feed completes it.
    if (buffer_.size() - 4 < n) return std::nullopt;
    std::string payload = buffer_.substr(4, n);
    buffer_.erase(0, 4 + n);
    // Checking the following header here makes failed() true without another feed.
    if (buffer_.size() >= 4 && getLength(buffer_, 0) > kMaxFrame) failed_ = true;
    return payload;
}

}  // namespace pelicarta
