/*
 * Wraps a read-only POSIX descriptor. The constructor opens the file or throws with the path and
 * the system error, read retries interrupted calls, and readAll collects chunks up to a byte
 * limit.
 */
#include "settings/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace pelicarta {

InputFile::InputFile(const std::string& path) : path_(path) {
    // O_CLOEXEC keeps the descriptor out of any program started by exec.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error("cannot open " + path_ + ": " + std::strerror(errno));
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        // EINTR means a signal cut the call short before any data, so the read is simply repeated.
        if (errno != EINTR) throw Error("cannot read " + path_ + ": " + std::strerror(errno));
    }
}

std::string InputFile::readAll(std::size_t limit) {
    std::string out;
    char buffer[16384];
    while (out.size() < limit) {
        // Each chunk is capped by what remains of the limit; with limit 20000 it reads 16384
        // bytes, then at most 3616.
        const std::size_t n = read(buffer, std::min(sizeof buffer, limit - out.size()));
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

}  // namespace pelicarta
