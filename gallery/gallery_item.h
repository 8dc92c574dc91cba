#pragma once
#include <cstdint>
#include <string>

namespace pelicarta {

// One entry of the gallery box: the folded description (Windows-1252) and the
// gallery's code. Entries keep the order of the reply; codes and texts may repeat.
struct GalleryItem {
    std::string text;
    std::int32_t code = 0;

    bool operator==(const GalleryItem&) const = default;
};

}  // namespace pelicarta
