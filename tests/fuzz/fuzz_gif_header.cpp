// The GIF header reader that guards the image size, on any bytes, read from
// memory and from a file (the guard reads files, where seeking past the end
// succeeds).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fuzz_check.h"
#include "platform/freeimage/gif_header.h"

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/pelicarta-fuzz-gif-XXXXXX";
        const int fd = mkstemp(name);
        FUZZ_CHECK(fd >= 0);
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream memory(bytes);
    const auto fromMemory = pelicarta::readGifDeclaredSize(memory);
    if (fromMemory) {
        FUZZ_CHECK(size >= 13 &&
                   (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0));
        FUZZ_CHECK(fromMemory->width >= 0 && fromMemory->width <= 0xFFFF);
        FUZZ_CHECK(fromMemory->height >= 0 && fromMemory->height <= 0xFFFF);
    }
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream file(scratchFile(), std::ios::binary);
    FUZZ_CHECK(pelicarta::readGifDeclaredSize(file) == fromMemory);
    return 0;
}
