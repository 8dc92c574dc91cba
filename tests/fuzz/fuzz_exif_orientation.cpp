// The raw Exif block reader that sets the orientation upright, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/freeimage/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string exif = original;
    const bool found = pelicarta::setExifOrientationUpright(exif);
    FUZZ_CHECK(exif.size() == original.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size; ++i) changed += exif[i] != original[i];
    FUZZ_CHECK(found ? changed <= 2 : changed == 0);
    // Upright is a fixed point.
    std::string again = exif;
    FUZZ_CHECK(pelicarta::setExifOrientationUpright(again) == found);
    FUZZ_CHECK(again == exif);
    return 0;
}
