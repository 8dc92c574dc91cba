#pragma once
// Reading a gallery list reply that has arrived: code TAB date TAB description
// per line, the description in UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery_item.h"
#include "gallery/gallery_table.h"

namespace pelicarta {

// One non-empty line: posts its row to `memGalerias` (which must be open) and
// returns its entry, or nullopt when the code field does not convert (no row
// is left then). The code is the text before the first TAB (none without a
// TAB: code 0); the description is what is left after deleting through the
// first TAB twice, so TABs after the second stay in it.
std::optional<GalleryItem> readGalleryLine(std::string line, GalleryTable& memGalerias);

// Empties `memGalerias` and appends one entry to `items` per accepted line.
// Lines that fail are skipped silently. A body of more than kMaxGalleryLines
// lines throws pelicarta::Error (kGalleryListTooLong) before anything is
// touched. So the list is bounded whatever the body: at most kMaxGalleryLines
// rows and entries, each holding at most kDescricaoWidth bytes of description.
void readGalleryReply(std::string_view body, GalleryTable& memGalerias,
                      std::vector<GalleryItem>& items);

}  // namespace pelicarta
