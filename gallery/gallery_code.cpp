#include "gallery/gallery_code.h"

#include "settings/integer_text.h"

namespace pelicarta {

std::optional<std::int32_t> convertGalleryCode(std::string_view text) {
    return parseIntegerText(text, {.tabIsBlank = false, .bareXIsHex = true, .hexIsBitPattern = true});
}

}  // namespace pelicarta
