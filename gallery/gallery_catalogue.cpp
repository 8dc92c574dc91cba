/*
 * Keeps the gallery box's entries and selection, and drives a reload through LoadGalleries. reload
 * empties the box, tells the listener, then keeps the client and request id so that cancelReload,
 * or the destructor, can stop it. When the load ends, reloadEnded clears that state first, picks
 * the selection, runs the selection rule and only then calls `ended`. select and labelText serve
 * the user's choice and the label.
 */
#include "gallery/gallery_catalogue.h"

#include <stdexcept>

#include "gallery/load_galleries.h"

namespace pelicarta {

std::optional<std::int32_t> GalleryCatalogue::selectedCode() const {
    if (selected_ < 0) return std::nullopt;
    return items_[static_cast<std::size_t>(selected_)].code;
}

GalleryCatalogue::~GalleryCatalogue() { cancelReload(); }

void GalleryCatalogue::reload(HttpClient& http, Ui& ui, const std::string& url, Ended ended) {
    cancelReload();
    items_.clear();
    selected_ = -1;
    notify(Change::Entries);
    try {
        request_ = LoadGalleries(http, ui, url, memGalerias_, items_,
                                 [this, ended = std::move(ended)](std::exception_ptr failure) {
                                     reloadEnded(failure, ended);
                                 });
    } catch (...) {
        // Even when starting fails, the rule runs for the empty box before the exception leaves.
        // http_ is still null, so reloading() stays false.
        cmbAlbunsChange();
        throw;
    }
    http_ = &http;
}

void GalleryCatalogue::reloadEnded(std::exception_ptr failure, const Ended& ended) {
    // Ended already: what runs from here on (a box, `ended`) may start the next.
    http_ = nullptr;
    request_ = 0;
    if (failure) {
        if (!items_.empty()) {
            items_.clear();
            notify(Change::Entries);
        }
    } else {
        // Setting index 0 here raises no event of its own; the Entries notice just below carries
        // it.
        if (!items_.empty()) selected_ = 0;
        notify(Change::Entries);
    }
    cmbAlbunsChange();
    if (ended) ended(failure);
}

void GalleryCatalogue::cancelReload() {
    if (!http_) return;
    HttpClient& http = *http_;
    http_ = nullptr;
    http.cancel(request_);
    request_ = 0;
    http.disconnect();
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
