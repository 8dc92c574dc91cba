/*
 * Creates and removes per-test folders and reads and writes whole files in binary mode. It also
 * finds the source tree and the prep worker from environment variables, falling back to build
 * defaults.
 */
#include "tests/support/temp_dir.h"

#ifndef PELICARTA_BINARY_DIR_DEFAULT
#define PELICARTA_BINARY_DIR_DEFAULT "build"
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pelicarta::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelicarta-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder with
    // owner-only access.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner back full access to the folder itself, so remove_all can delete its entries
    // even if a test took that access away. Errors go to ec rather than being thrown.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    writeFile(file(name), bytes);
}
std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }
bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the copy yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string sourceDir() {
    const char* dir = std::getenv("PELICARTA_SOURCE_DIR");
    return dir ? dir : PELICARTA_SOURCE_DIR_DEFAULT;
}

std::string prepWorkerPath() {
    const char* dir = std::getenv("PELICARTA_BINARY_DIR");
    return std::string(dir ? dir : PELICARTA_BINARY_DIR_DEFAULT) + "/app/pelicarta-prep";
}

}  // namespace pelicarta::test
