/*
 * Turns a gallery list reply into memGalerias rows and box entries. readGalleryReply splits the
 * body before emptying the table, then hands each line to readGalleryLine. readGalleryLine checks
 * the code field, strips the code and date fields, posts the row and builds the entry from it.
 */
#include "gallery/gallery_reply.h"

#include "gallery/description_text.h"
#include "gallery/gallery_code.h"
#include "gallery/reply_lines.h"

namespace pelicarta {
namespace {

void deleteThroughFirstTab(std::string& line) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) line.erase(0, tab + 1);
}

}  // namespace

std::optional<GalleryItem> readGalleryLine(std::string line, GalleryTable& memGalerias) {
    GalleryRow row;
    const auto tab = line.find('\t');
    const std::string codeText = tab == std::string::npos ? std::string() : line.substr(0, tab);
    if (!codeText.empty()) {
        row.Codigo = convertGalleryCode(codeText);
        if (!row.Codigo) return std::nullopt;
    }
    deleteThroughFirstTab(line);
    deleteThroughFirstTab(line);
    row.Descricao = std::move(line);
    const GalleryRow& stored = memGalerias.post(std::move(row));
    // The entry is built from the stored row, so the description is decoded after its cut to
    // kDescricaoWidth bytes; a missing code shows as 0.
    return GalleryItem{galleryEntryText(stored.Descricao), stored.Codigo.value_or(0)};
}

void readGalleryReply(std::string_view body, GalleryTable& memGalerias,
                      std::vector<GalleryItem>& items) {
    // Split first: a body with too many lines leaves the rows of the last list.
    const std::vector<std::string_view> lines = splitReplyLines(body);
    memGalerias.close();
    memGalerias.open();
    for (const auto line : lines) {
        if (auto item = readGalleryLine(std::string(line), memGalerias))
            items.push_back(std::move(*item));
    }
}

}  // namespace pelicarta
