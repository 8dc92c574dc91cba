/*
 * Finds the executable through /proc/self/exe and the working folder through getcwd, and makes an
 * owner-only temporary folder from XDG or HOME variables; every failure gives an empty string.
 */
#include "platform/posix/posix_paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace pelicarta {

std::string PosixPaths::executablePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    // One byte is kept back because readlink writes no terminator; the count n gives the length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

namespace {

std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // Relative or unset values count as absent.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string PosixPaths::temporaryDirectory() {
    std::string base = absoluteVariable("XDG_RUNTIME_DIR");
    if (base.empty()) base = absoluteVariable("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::string home = absoluteVariable("HOME");
        if (home.empty()) return {};
        base = home + "/.cache";
        ::mkdir(base.c_str(), 0700);
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes were trimmed above, so a base of "/a/b//" gives "/a/b/pelicarta".
    const std::string dir = base + "/pelicarta";
    // An existing folder is accepted here and checked below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // Refuse a folder that someone else made (or a link planted in its place).
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    // Any group or other permission bit is removed.
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
    // The trailing slash lets callers append file names directly.
    return dir + "/";
}

std::string PosixPaths::currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (!::getcwd(buffer.data(), buffer.size())) return {};
    return buffer.data();
}

}  // namespace pelicarta
