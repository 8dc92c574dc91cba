#pragma once
// The gallery box cmbAlbuns and its rules, without the toolkit: the entries,
// the selection (-1 = none), the label beside the box and whether
// "Incluir foto(s)..." may be enabled. The window mirrors it through the
// listener:
// - Change::Entries: the entries or the selection were set by the program
//   (no change event of the box): rebuild the box and set its index.
// - Change::SelectionRule: cmbAlbunsChange ran: set lblCodigo to labelText()
//   and actArqIncFoto to includeEnabled(). Only then, since the upload run
//   also switches actArqIncFoto.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery_item.h"
#include "gallery/gallery_table.h"
#include "platform/http_client.h"
#include "platform/ui.h"

namespace pelicarta {

class GalleryCatalogue {
public:
    enum class Change { Entries, SelectionRule };
    using Listener = std::function<void(Change)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }

    const std::vector<GalleryItem>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    std::optional<std::int32_t> selectedCode() const;
    const GalleryTable& memGalerias() const { return memGalerias_; }

    // actGetListExecute: empties the box, loads the list from `url`, selects
    // the first entry if any, then runs the selection rule. When the load
    // fails or aborts, the rule still runs for the empty box before the
    // failure (or pelicarta::Abort) leaves. `whileWaiting` as LoadGalleries.
    void reload(HttpClient& http, Ui& ui, const std::string& url,
                const WaitHandler& whileWaiting = {});
    // cmbAlbunsChange after the user chose `index` (-1..size-1; other values
    // throw std::out_of_range).
    void select(int index);

    // " " with nothing selected, else "C\xF3digo: " and the code.
    std::string labelText() const;
    bool includeEnabled() const { return selected_ >= 0; }

private:
    void notify(Change change);
    void cmbAlbunsChange();

    std::vector<GalleryItem> items_;
    int selected_ = -1;
    GalleryTable memGalerias_;
    Listener listener_;
};

}  // namespace pelicarta
