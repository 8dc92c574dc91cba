#pragma once
// LoadGalleries: one GET of the gallery list address, its reply read into
// memGalerias and the entries of the gallery box.
//
// Contract: the GET is started on the HTTP client's event loop and the call
// returns at once; `ended` comes later, once, from the loop, never inside the
// call. It comes with no failure once a reply was read, whatever became of
// single lines. A host name that cannot be resolved
// (SocketError::kHostNotFound) shows "Erro na conex\xE3o. Tente mais tarde."
// (caption "Lista de Galerias", error icon, OK, owned by the main window) and
// ends with pelicarta::Abort. Every other failure of the request ends as the
// same class with the Portuguese text of gallery_failure_text.h (the client's
// own text inside). The HTTP client is disconnected at the end in every case,
// before `ended`. memGalerias is emptied only once a reply arrived.
// memGalerias and items stay with the caller and must outlive the request,
// which the caller may end with HttpClient::cancel (then `ended` never comes).
// A client that cannot start the request throws out of the call.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_item.h"
#include "gallery/gallery_table.h"
#include "platform/http_client.h"
#include "platform/ui.h"
#include "settings/config.h"

namespace pelicarta {

// BaseSite and Galeria joined end to end, nothing added or removed.
std::string galleryListUrl(const TConfig& config, const TSitePaths& sitePaths);

// How the load ended: none when the reply was read, else the failure (or Abort).
using GalleryLoadEnded = std::function<void(std::exception_ptr failure)>;

HttpClient::RequestId LoadGalleries(HttpClient& http, Ui& ui, const std::string& url,
                                    GalleryTable& memGalerias, std::vector<GalleryItem>& items,
                                    GalleryLoadEnded ended);

}  // namespace pelicarta
