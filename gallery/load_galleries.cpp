#include "gallery/load_galleries.h"

#include "gallery/gallery_reply.h"

namespace pelicarta {
namespace {

std::string fetchList(HttpClient& http, Ui& ui, const std::string& url, const WaitHandler& whileWaiting) {
    try {
        return http.getYielding(url, whileWaiting);
    } catch (const SocketError& e) {
        if (e.code() != SocketError::kHostNotFound) throw;
        MessageBoxRequest box;
        box.text = "Erro na conex\xE3o. Tente mais tarde.";
        box.caption = "Lista de Galerias";
        box.icon = MsgIcon::Error;
        box.buttons = MsgButtons::Ok;
        box.ownedByMainWindow = true;
        ui.messageBox(box);
        throw Abort{};
    }
}

}  // namespace

std::string galleryListUrl(const TConfig& config, const TSitePaths& sitePaths) {
    return config.BaseSite + sitePaths.Galeria;
}

void LoadGalleries(HttpClient& http, Ui& ui, const std::string& url, GalleryTable& memGalerias,
                   std::vector<GalleryItem>& items, const WaitHandler& whileWaiting) {
    try {
        const std::string body = fetchList(http, ui, url, whileWaiting);
        readGalleryReply(body, memGalerias, items);
    } catch (...) {
        http.disconnect();
        throw;
    }
    http.disconnect();
}

}  // namespace pelicarta
