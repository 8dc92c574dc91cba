#pragma once
// memGalerias: the rows of the last gallery list that arrived. Closed at start;
// the loader closes and reopens it (emptying it) only once a reply has arrived,
// so a failed load leaves the previous rows in place. Rows are posted whole:
// a line that fails half-way leaves no row behind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelicarta {

struct GalleryRow {
    std::optional<std::int32_t> Codigo;  // empty when the line's code field was empty
    std::optional<double> Data;          // a day number; the loader never fills it
    std::string Descricao;               // UTF-8 bytes as received, at most kDescricaoWidth
};

class GalleryTable {
public:
    static constexpr std::size_t kDescricaoWidth = 60;

    void open();
    void close();  // drops every row
    bool isOpen() const { return open_; }

    const std::vector<GalleryRow>& rows() const { return rows_; }
    // Appends the row with Descricao cut to its width and returns it as stored.
    // The table must be open (std::logic_error otherwise).
    const GalleryRow& post(GalleryRow row);

private:
    bool open_ = false;
    std::vector<GalleryRow> rows_;
};

}  // namespace pelicarta
