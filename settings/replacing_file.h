#pragma once
// Replaces a file whole, never leaving it empty or half-written: the new
// content goes into "<target>.new" beside it, which commit() renames over the
// target. Until commit() succeeds the target keeps its old content; a
// ReplacingFile destroyed without a commit removes its new file.
//
// `durable` adds an fsync of the new file before the rename and of the folder
// after it, so that a crash right after the commit keeps the new content.
// The new file gets the permission bits of the file it replaces, with read
// and write for the owner added (the program must read back what it wrote),
// or owner-only rights when there is none. Failures throw pelicarta::Error.
#include <cstddef>
#include <string>

namespace pelicarta {

class ReplacingFile {
public:
    ReplacingFile(std::string target, bool durable);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(const char* data, std::size_t size);
    void commit();

private:
    std::string target_;
    std::string temporary_;
    bool durable_;
    int fd_ = -1;
};

}  // namespace pelicarta
