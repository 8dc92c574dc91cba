#pragma once
// A file opened for reading, closed by its destructor. Failures throw
// pelicarta::Error.
#include <cstddef>
#include <string>

namespace pelicarta {

class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size);
    // The rest of the file, at most `limit` bytes.
    std::string readAll(std::size_t limit);

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace pelicarta
