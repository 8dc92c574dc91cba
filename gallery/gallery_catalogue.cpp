#include "gallery/gallery_catalogue.h"

#include <stdexcept>

#include "gallery/load_galleries.h"

namespace pelicarta {

std::optional<std::int32_t> GalleryCatalogue::selectedCode() const {
    if (selected_ < 0) return std::nullopt;
    return items_[static_cast<std::size_t>(selected_)].code;
}

void GalleryCatalogue::reload(HttpClient& http, Ui& ui, const std::string& url,
                              const WaitHandler& whileWaiting) {
    items_.clear();
    selected_ = -1;
    notify(Change::Entries);
    try {
        LoadGalleries(http, ui, url, memGalerias_, items_, whileWaiting);
    } catch (...) {
        if (!items_.empty()) {
            items_.clear();
            notify(Change::Entries);
        }
        cmbAlbunsChange();
        throw;
    }
    if (!items_.empty()) selected_ = 0;
    notify(Change::Entries);
    cmbAlbunsChange();
}

void GalleryCatalogue::select(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) {
        throw std::out_of_range("gallery index " + std::to_string(index));
    }
    selected_ = index;
    cmbAlbunsChange();
}

std::string GalleryCatalogue::labelText() const {
    const auto code = selectedCode();
    return code ? "C\xF3"
                  "digo: " +
                      std::to_string(*code)
                : " ";
}

void GalleryCatalogue::notify(Change change) {
    if (listener_) listener_(change);
}

void GalleryCatalogue::cmbAlbunsChange() { notify(Change::SelectionRule); }

}  // namespace pelicarta
