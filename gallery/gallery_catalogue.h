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
#include <exception>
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

    // How a reload ended: none, or the failure (or pelicarta::Abort) that
    // the command is to end with.
    using Ended = std::function<void(std::exception_ptr failure)>;

    GalleryCatalogue() = default;
    // A reload under way is cancelled (cancelReload).
    ~GalleryCatalogue();
    GalleryCatalogue(const GalleryCatalogue&) = delete;
    GalleryCatalogue& operator=(const GalleryCatalogue&) = delete;

    // actGetListExecute: empties the box and starts loading the list from
    // `url` (LoadGalleries), then returns. When the reply has been read it
    // selects the first entry if any and runs the selection rule; when the
    // load fails or aborts, the rule runs for the empty box. Then `ended`
    // comes, from the HTTP client's loop. A reload asked for while one is
    // under way cancels that one first. `http` outlives the reload.
    void reload(HttpClient& http, Ui& ui, const std::string& url, Ended ended);
    bool reloading() const { return http_ != nullptr; }
    // Ends the reload under way without a word: neither the rule nor `ended`
    // comes, the entries stay as they are (emptied at the start), and the
    // HTTP client is disconnected. Without a reload under way, nothing.
    void cancelReload();
    // cmbAlbunsChange after the user chose `index` (-1..size-1; other values
    // throw std::out_of_range).
    void select(int index);

    // " " with nothing selected, else "C\xF3digo: " and the code.
    std::string labelText() const;
    bool includeEnabled() const { return selected_ >= 0; }

private:
    void notify(Change change);
    void cmbAlbunsChange();
    void reloadEnded(std::exception_ptr failure, const Ended& ended);

    std::vector<GalleryItem> items_;
    int selected_ = -1;
    GalleryTable memGalerias_;
    Listener listener_;
    // The reload under way: its client and request.
    HttpClient* http_ = nullptr;
    HttpClient::RequestId request_ = 0;
};

}  // namespace pelicarta
