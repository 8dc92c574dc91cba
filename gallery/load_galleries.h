#pragma once
// LoadGalleries: one GET of the gallery list address, its reply read into
// memGalerias and the entries of the gallery box.
//
// Contract: returns normally once a reply was read, whatever became of single
// lines. A host name that cannot be resolved (SocketError::kHostNotFound)
// shows "Erro na conex\xE3o. Tente mais tarde." (caption "Lista de Galerias",
// error icon, OK, owned by the main window) and ends with pelicarta::Abort.
// Every other failure of the request passes out as the same class with the
// Portuguese text of gallery_failure_text.h (the client's own text inside).
// The HTTP client is disconnected at the end in every case. memGalerias is
// emptied only once a reply arrived.
// `whileWaiting` runs while the request waits for the network
// (platform/wait_handler.h); what it throws ends the load.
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

void LoadGalleries(HttpClient& http, Ui& ui, const std::string& url, GalleryTable& memGalerias,
                   std::vector<GalleryItem>& items, const WaitHandler& whileWaiting = {});

}  // namespace pelicarta
