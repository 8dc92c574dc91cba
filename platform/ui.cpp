/*
 * Builds the program's standard boxes on any Ui: a plain message, an error box whose text gets a
 * closing period, and a Yes/No/Cancel question whose answer counts as true only for Yes.
 */
#include "platform/ui.h"

namespace pelicarta {

const char* const kApplicationTitle = "Transfer\xEAncia de Fotos via FTP";

void showPlainMessage(Ui& ui, const std::string& text) {
    ui.messageBox({text, kApplicationTitle, MsgIcon::None, MsgButtons::Ok, MsgResult::Ok, false});
}

std::string withClosingPeriod(const std::string& text) {
    // Any last byte at or below '.' keeps the text, so "Erro!" stays as it is, while "Falhou"
    // becomes "Falhou." and an empty text becomes ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) <= '.') return text;
    return text + ".";
}

void showApplicationError(Ui& ui, const std::string& errorText) {
    ui.messageBox({withClosingPeriod(errorText), kApplicationTitle, MsgIcon::Error, MsgButtons::Ok,
                   MsgResult::Ok, false});
}

bool confirm(Ui& ui, const std::string& text, const std::string& caption) {
    return ui.messageBox({text, caption, MsgIcon::Question, MsgButtons::YesNoCancel, MsgResult::No,
                          true}) == MsgResult::Yes;
}

}  // namespace pelicarta
