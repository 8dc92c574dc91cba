/*
 * The constructor creates the temporary file, write appends to it, and commit syncs, closes and
 * renames it. fd_ set to -1 marks that commit has taken over the descriptor, so the destructor
 * then neither closes nor unlinks. A commit that fails removes the temporary file itself.
 */
#include "settings/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace pelicarta {

namespace {

// errno is read only when the error is thrown, so callers must not change it before calling this.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw Error(what + " " + path + ": " + std::strerror(errno));
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target, bool durable)
    : target_(std::move(target)), temporary_(target_ + ".new"), durable_(durable) {
    mode_t mode = 0600;
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = (old.st_mode & 07777) | S_IRUSR | S_IWUSR;
    // A new file made exclusively: a leftover of an interrupted save is dropped
    // first, and nothing planted under the name (a link) is followed.
    if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) fail("cannot remove", temporary_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("cannot create", temporary_);
    // fchmod is not narrowed by the umask, so the copied bits apply as given.
    if (mode != 0600) ::fchmod(fd_, mode);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void ReplacingFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop continues from where it stopped,
        // and retries after EINTR.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", temporary_);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::commit() {
    if (durable_ && ::fsync(fd_) != 0) fail("cannot write", temporary_);
    const int fd = fd_;
    // fd_ is cleared before closing because the descriptor is gone even when close fails, and the
    // destructor must not close it again.
    fd_ = -1;
    if (::close(fd) != 0) {
        ::unlink(temporary_.c_str());
        fail("cannot write", temporary_);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // unlink may overwrite errno, and fail reports errno.
        const int error = errno;
        ::unlink(temporary_.c_str());
        errno = error;
        fail("cannot replace", target_);
    }
    if (durable_) {
        // Syncing the folder makes the rename itself durable. A folder that cannot be opened is
        // skipped.
        const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
}

}  // namespace pelicarta
