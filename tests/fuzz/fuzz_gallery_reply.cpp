// A gallery list body as it arrives from the site: every line through the
// loader into memGalerias and the entry list, and the UTF-8 rule on the whole
// body as one description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gallery/description_text.h"
#include "gallery/gallery_reply.h"
#include "gallery/reply_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    pelicarta::GalleryTable memGalerias;
    std::vector<pelicarta::GalleryItem> items;
    pelicarta::readGalleryReply(body, memGalerias, items);
    const auto& rows = memGalerias.rows();
    FUZZ_CHECK(items.size() == rows.size());
    FUZZ_CHECK(items.size() <= pelicarta::splitReplyLines(body).size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(rows[i].Descricao.size() <= pelicarta::GalleryTable::kDescricaoWidth);
        FUZZ_CHECK(!rows[i].Data);
        FUZZ_CHECK(items[i].code == rows[i].Codigo.value_or(0));
        FUZZ_CHECK(items[i].text == pelicarta::galleryEntryText(rows[i].Descricao));
        FUZZ_CHECK(items[i].text.size() <= rows[i].Descricao.size());
    }

    // Every character comes from at least one byte; plain ASCII stays as it is.
    const std::string decoded = pelicarta::decodeDescription(body);
    FUZZ_CHECK(decoded.size() <= body.size());
    bool ascii = true;
    for (unsigned char c : body) ascii = ascii && c < 0x80;
    if (ascii) FUZZ_CHECK(decoded == body);
    return 0;
}
