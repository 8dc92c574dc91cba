#include "app/view/file_size_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>

#include "platform/errors.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {
namespace {

std::string grouped(std::uint64_t n, const std::string& separator) {
    std::string digits = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), separator);
    return digits;
}

std::string cannotOpen(const std::string& path) {
    return "N\xE3o foi poss\xEDvel abrir o arquivo \"" + path +
           "\": confira se ele ainda existe e se pode ser lido";
}

std::uint64_t fileSize(const std::string& path) {
    // Opened for reading only, never locked, so others may go on reading and writing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(cannotOpen(path));
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    if (rc != 0) throw Error(cannotOpen(path));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::string sizeText(std::uint64_t size, const std::string& thousandsSeparator) {
    constexpr std::uint64_t kKb = 1024;
    constexpr std::uint64_t kMb = 1048576;
    if (size < kKb) return std::to_string(size) + " bytes";
    if (size < kMb) return grouped((size + 513) / kKb, thousandsSeparator) + " Kb";
    // Nearest integer to size / 1 Mb + 0.001, in integers: 0.001 Mb is 1048.576
    // bytes, so add 1048 (the sum never falls half-way) and half a Mb.
    return grouped((size + 1048 + kMb / 2) / kMb, thousandsSeparator) + " Mb";
}

std::string FileSizeText(const std::string& path, const std::string& thousandsSeparator) {
    return sizeText(fileSize(path), thousandsSeparator);
}

std::string FileSizeText(const std::string& path) {
    std::string separator = fromQString(QLocale().groupSeparator());
    if (separator == "?") separator = "\xA0";  // e.g. U+202F, which Windows-1252 lacks
    return FileSizeText(path, separator);
}

}  // namespace pelicarta
