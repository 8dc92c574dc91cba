#pragma once
// A fresh folder under the system's temporary folder, removed with its content.
#include <string>

namespace pelicarta::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }  // ends without "/"
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Source tree root, for fixtures and scripts.
std::string sourceDir();
// The pelicarta-prep worker of this build.
std::string prepWorkerPath();

}  // namespace pelicarta::test
