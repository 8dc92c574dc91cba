#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pelicarta {

// The non-empty lines of a gallery list body. A line ends at CR LF, LF or CR;
// the last line counts without an ending; a NUL byte ends the text.
std::vector<std::string> splitReplyLines(std::string_view body);

}  // namespace pelicarta
