/*
 * Builds the Portuguese message for a failed gallery list download. galleryListFailureText picks a
 * sentence by the failure's class: HttpStatusError by status range, SocketError by code, and
 * anything else a general text. It then appends the client's own message, on a single line, in
 * parentheses. galleryListFailure wraps that text in a new exception of the same class, with the
 * same status or code.
 */
#include "gallery/gallery_failure_text.h"

#include "platform/errors.h"
#include "platform/http_client.h"
#include "text/cp1252.h"
#include "text/text_rules.h"

namespace pelicarta {
namespace {

// The texts below are written in UTF-8 for the reader; the program holds Windows-1252.
std::string pt(std::string_view utf8) { return utf8ToCp1252(utf8); }

// Both fragments stay in UTF-8 and are joined into the sentences before pt converts the whole text
// once.
const char* const kCheckSite = "confira o Endereço do Site em Configurações Servidor";
const char* const kCheckPath = "o Caminho galerias em Configurações Pelicarta";

std::string socketText(const SocketError& error) {
    switch (error.code()) {
    case SocketError::kConnectionRefused:
        return pt(std::string("O site recusou a conexão ao baixar a lista de galerias: ") +
                  kCheckSite + " (o endereço e a porta).");
    case SocketError::kTimedOut:
        return pt(
            "O site não respondeu a tempo ao baixar a lista de galerias: confira a conexão com a "
            "internet e tente de novo mais tarde.");
    case SocketError::kConnectionReset:
        return pt("O site fechou a conexão antes de enviar a lista de galerias: tente de novo; se "
                  "repetir, "
                  "avise o administrador do site.");
    // Any other code, kOther included, gets the general text about reaching the site.
    default:
        return pt(std::string("O site não pôde ser alcançado ao baixar a lista de galerias: ") +
                  kCheckSite + " e a conexão com a internet.");
    }
}

std::string statusText(const HttpStatusError& error) {
    const std::string status = std::to_string(error.status());
    const int s = error.status();
    // Example: status 302 falls in 300..399, so the text names the status and tells the user to
    // check the site address.
    if (s >= 300 && s <= 399)
        return pt("O site mandou buscar a lista de galerias em outro endereço (status " + status +
                  "), e o programa não segue esse desvio: " + kCheckSite +
                  " (http ou https, com ou sem www).");
    if (s == 401 || s == 403)
        return pt("O site recusou o acesso à lista de galerias (status " + status +
                  "): avise o administrador do site.");
    if (s == 404 || s == 410)
        return pt("O site não encontrou a lista de galerias (status " + status +
                  "): " + kCheckSite + " e " + kCheckPath + ".");
    if (s >= 500 && s <= 599)
        return pt("O site respondeu com erro interno ao enviar a lista de galerias (status " +
                  status +
                  "): tente de novo mais tarde; se repetir, avise o administrador do site.");
    // Any status not matched above, 400 or 405 for instance, ends here with the advice on both
    // settings.
    return pt("O site respondeu com erro ao enviar a lista de galerias (status " + status +
              "): " + kCheckSite + " e " + kCheckPath + ".");
}

std::string otherText() {
    return pt(std::string("A lista de galerias não pôde ser baixada: ") + kCheckSite + " e " +
              kCheckPath + ".");
}

std::string withOriginal(const std::string& text, const std::exception& error) {
    const std::string original = SingleLine(error.what());
    // When SingleLine leaves nothing, no empty parentheses are added.
    return original.empty() ? text : text + " (" + original + ")";
}

}  // namespace

std::string galleryListFailureText(const std::exception& error) {
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error))
        return withOriginal(statusText(*status), error);
    if (const auto* socket = dynamic_cast<const SocketError*>(&error))
        return withOriginal(socketText(*socket), error);
    return withOriginal(otherText(), error);
}

std::exception_ptr galleryListFailure(const std::exception& error) {
    const std::string text = galleryListFailureText(error);
    // The text is built from the original error, so the new exception carries the Portuguese
    // advice with the client's message inside it.
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error))
        return std::make_exception_ptr(HttpStatusError(status->status(), text));
    if (const auto* socket = dynamic_cast<const SocketError*>(&error))
        return std::make_exception_ptr(SocketError(socket->code(), text));
    // Any class other than these two loses its type here and becomes plain Error.
    return std::make_exception_ptr(Error(text));
}

}  // namespace pelicarta
