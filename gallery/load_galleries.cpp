#include "gallery/load_galleries.h"

#include "gallery/gallery_failure_text.h"
#include "gallery/gallery_reply.h"

namespace pelicarta {
namespace {

std::string fetchList(HttpClient& http, Ui& ui, const std::string& url,
                      const WaitHandler& whileWaiting) {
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

// Every other failure of the request reaches the application's error box:
// it goes on in Portuguese, of the same class, the client's text kept in it.
std::string fetchListTold(HttpClient& http, Ui& ui, const std::string& url,
                          const WaitHandler& whileWaiting) {
    try {
        return fetchList(http, ui, url, whileWaiting);
    } catch (const std::exception& e) {
        std::rethrow_exception(galleryListFailure(e));
    }
}

}  // namespace

std::string galleryListUrl(const TConfig& config, const TSitePaths& sitePaths) {
    return config.BaseSite + sitePaths.Galeria;
}

void LoadGalleries(HttpClient& http, Ui& ui, const std::string& url, GalleryTable& memGalerias,
                   std::vector<GalleryItem>& items, const WaitHandler& whileWaiting) {
    try {
        const std::string body = fetchListTold(http, ui, url, whileWaiting);
        readGalleryReply(body, memGalerias, items);
    } catch (...) {
        http.disconnect();
        throw;
    }
    http.disconnect();
}

}  // namespace pelicarta
