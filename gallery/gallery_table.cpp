/*
 * Stores memGalerias rows in a vector. close empties it, and post refuses rows while the table is
 * closed, cutting each description to kDescricaoWidth bytes first.
 */
#include "gallery/gallery_table.h"

#include <stdexcept>

namespace pelicarta {

void GalleryTable::open() { open_ = true; }

void GalleryTable::close() {
    open_ = false;
    rows_.clear();
}

const GalleryRow& GalleryTable::post(GalleryRow row) {
    if (!open_) throw std::logic_error("memGalerias is not open");
    if (row.Descricao.size() > kDescricaoWidth) row.Descricao.resize(kDescricaoWidth);
    rows_.push_back(std::move(row));
    return rows_.back();
}

}  // namespace pelicarta
