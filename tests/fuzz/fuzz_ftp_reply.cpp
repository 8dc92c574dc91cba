// The FTP reply reader on any bytes from the control connection: fed whole
// and fed in pieces of varying size, with the default and with tight limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/ftp/ftp_reply_reader.h"

namespace {

using pelicarta::FtpReply;
using pelicarta::FtpReplyReader;

// What one pass of the reader gave: the replies taken, whether a format error stopped it, and
// whether an unfinished reply was left at the end.
struct Outcome {
    std::vector<FtpReply> replies;
    bool failed = false;
    bool partial = false;
};

Outcome read(std::string_view bytes, std::size_t piece, FtpReplyReader::Limits limits) {
    FtpReplyReader reader(limits);
    Outcome out;
    std::size_t turn = 0;
    while (!bytes.empty()) {
        // Piece sizes cycle through 1..piece; for piece 4 the first four pieces are 1, 4, 3 and 2
        // bytes (7919 mod 4 is 3, 15838 mod 4 is 2, 23757 mod 4 is 1).
        const std::size_t n = std::min(bytes.size(), 1 + (turn++ * 7919) % piece);
        try {
            reader.feed(bytes.substr(0, n));
        } catch (const pelicarta::FtpReplyFormatError&) {
            out.failed = true;
            // After a format error the reader must hold neither a finished nor a half-read reply.
            FUZZ_CHECK(!reader.ready() && !reader.partial());
            return out;
        }
        bytes.remove_prefix(n);
        while (auto reply = reader.take()) out.replies.push_back(std::move(*reply));
    }
    out.partial = reader.partial();
    return out;
}

void checkReplies(const Outcome& out, FtpReplyReader::Limits limits) {
    for (const auto& reply : out.replies) {
        FUZZ_CHECK(reply.code >= 0 && reply.code <= 999);
        FUZZ_CHECK(!reply.lines.empty() && reply.lines.size() <= limits.maxLines);
        // The code printed with three digits must open the first line: code 7 gives "1007", then
        // "007".
        FUZZ_CHECK(std::to_string(1000 + reply.code).substr(1) == reply.lines.front().substr(0, 3));
        for (const auto& line : reply.lines) {
            FUZZ_CHECK(line.size() <= limits.maxLineBytes);
            FUZZ_CHECK(line.find('\n') == std::string::npos);
        }
        // The joined text must begin with the same three digits as the first line.
        FUZZ_CHECK(reply.text().compare(0, 3, reply.lines.front(), 0, 3) == 0);
    }
}

bool sameReplies(const std::vector<FtpReply>& a, const std::vector<FtpReply>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].lines != b[i].lines) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first input byte only picks the piece size, 1 to 32; the rest is the reply stream.
    const std::size_t piece = 1 + data[0] % 32;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const FtpReplyReader::Limits limits :
         {FtpReplyReader::Limits{}, FtpReplyReader::Limits{16, 4}}) {
        const Outcome whole = read(bytes, bytes.size() + 1, limits);
        const Outcome pieces = read(bytes, piece, limits);
        checkReplies(whole, limits);
        checkReplies(pieces, limits);
        // Whether a format error happens must not depend on how the bytes were split; replies and
        // the partial flag are compared only when neither run failed.
        FUZZ_CHECK(whole.failed == pieces.failed);
        if (!whole.failed) {
            FUZZ_CHECK(sameReplies(whole.replies, pieces.replies));
            FUZZ_CHECK(whole.partial == pieces.partial);
        }
    }
    return 0;
}
