#pragma once
// FileSizeText: a file's size in words for the preview ("N bytes", "N Kb",
// "N Mb"), Kb and Mb grouped by thousands. Windows-1252 text.
#include <cstdint>
#include <string>

namespace pelicarta {

// The wording of a size, with `thousandsSeparator` between groups of three digits.
std::string sizeText(std::uint64_t size, const std::string& thousandsSeparator);

// The size of the file at `path` with the given separator. Throws Error when
// the file cannot be opened for reading.
std::string FileSizeText(const std::string& path, const std::string& thousandsSeparator);

// The same with the user's locale's thousands separator.
std::string FileSizeText(const std::string& path);

}  // namespace pelicarta
