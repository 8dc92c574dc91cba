#include "gallery/load_galleries.h"

#include "gallery/gallery_failure_text.h"
#include "gallery/gallery_reply.h"

namespace pelicarta {
namespace {

void tellHostNotFound(Ui& ui) {
    MessageBoxRequest box;
    box.text = "Erro na conex\xE3o. Tente mais tarde.";
    box.caption = "Lista de Galerias";
    box.icon = MsgIcon::Error;
    box.buttons = MsgButtons::Ok;
    box.ownedByMainWindow = true;
    ui.messageBox(box);
}

// The body of the reply; a failure of the request leaves as LoadGalleries says.
std::string bodyOf(const HttpOutcome& reply, Ui& ui) {
    if (!reply.error) return reply.body;
    try {
        std::rethrow_exception(reply.error);
    } catch (const SocketError& e) {
        if (e.code() != SocketError::kHostNotFound) std::rethrow_exception(galleryListFailure(e));
        tellHostNotFound(ui);
        throw Abort{};
    } catch (const std::exception& e) {
        // Every other failure reaches the application's error box: it goes on
        // in Portuguese, of the same class, the client's text kept in it.
        std::rethrow_exception(galleryListFailure(e));
    }
}

}  // namespace

std::string galleryListUrl(const TConfig& config, const TSitePaths& sitePaths) {
    return config.BaseSite + sitePaths.Galeria;
}

HttpClient::RequestId LoadGalleries(HttpClient& http, Ui& ui, const std::string& url,
                                    GalleryTable& memGalerias, std::vector<GalleryItem>& items,
                                    GalleryLoadEnded ended) {
    const auto read = [&http, &ui, &memGalerias, &items,
                       ended = std::move(ended)](const HttpOutcome& reply) {
        std::exception_ptr failure;
        try {
            readGalleryReply(bodyOf(reply, ui), memGalerias, items);
        } catch (...) {
            failure = std::current_exception();
        }
        http.disconnect();
        ended(failure);
    };
    try {
        return http.start(url, read);
    } catch (...) {
        http.disconnect();
        throw;
    }
}

}  // namespace pelicarta
