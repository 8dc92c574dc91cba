/*
 * Splits a reply body into views of its non-empty lines, stopping at the first NUL byte and
 * refusing more than kMaxGalleryLines lines.
 */
#include "gallery/reply_lines.h"

#include "platform/errors.h"

namespace pelicarta {

std::vector<std::string_view> splitReplyLines(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t p = 0;
    while (p < body.size()) {
        const std::size_t start = p;
        while (p < body.size() && body[p] != '\r' && body[p] != '\n') ++p;
        if (p > start) {
            // The check comes before the push, so exactly kMaxGalleryLines lines pass and the next
            // one throws.
            if (lines.size() == kMaxGalleryLines) throw Error(kGalleryListTooLong);
            lines.push_back(body.substr(start, p - start));
        }
        if (p < body.size() && body[p] == '\r') ++p;
        if (p < body.size() && body[p] == '\n') ++p;
    }
    return lines;
}

}  // namespace pelicarta
