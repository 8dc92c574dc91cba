#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace pelicarta {

// No site has more than a few thousand galleries; a body with more lines than
// this is not a gallery list, and reading it would hold the window and take
// memory without end (a 16 MiB body of "1\n" lines is 8 million entries).
inline constexpr std::size_t kMaxGalleryLines = 100000;
// Windows-1252; the application's error box adds the period.
inline constexpr const char* kGalleryListTooLong =
    "A lista de galerias recebida tem mais de 100000 linhas e n\xE3o foi carregada";

// The non-empty lines of a gallery list body, as views into it. A line ends at
// CR LF, LF or CR; the last line counts without an ending; a NUL byte ends the
// text. More than kMaxGalleryLines lines throw pelicarta::Error
// (kGalleryListTooLong) as soon as the one too many is met.
std::vector<std::string_view> splitReplyLines(std::string_view body);

}  // namespace pelicarta
