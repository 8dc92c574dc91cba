/*
 * Turns a queue row's path and state into the grid's display or edit text.
 */
#include "app/view/queue_texts.h"

namespace pelicarta {

std::string memArquivosArquivoGetText(const std::string& arquivo, bool displayText) {
    if (!displayText) return arquivo;
    // Only "/" splits: "a/b/c.jpg" shows "c.jpg", and a path ending in "/" shows an empty name.
    const auto slash = arquivo.rfind('/');
    return slash == std::string::npos ? arquivo : arquivo.substr(slash + 1);
}

std::string memArquivosEstadoGetText(std::optional<std::int16_t> estado, const std::string& msg,
                                     std::uint8_t percent, bool displayText) {
    if (!estado) return {};
    const int value = *estado;
    if (!displayText) return std::to_string(value);
    // Every negative state is an error followed by the row's Msg; values above 2 show their
    // number.
    if (value < 0) return "Erro: " + msg;
    switch (value) {
    case 0:
        return "Aguardando...";
    case 1:
        return "Transferindo... (" + std::to_string(percent) + "%)";
    case 2:
        return "Conclu\xED"
               "do";
    default:
        return "Outro - " + std::to_string(value);
    }
}

}  // namespace pelicarta
