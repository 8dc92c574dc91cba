#pragma once
// The rules of the server settings dialog that do not depend on the toolkit:
// which fields enable "Salvar", and how the dialog's texts are taken over into
// the settings records after "Salvar".
#include <cstdint>
#include <optional>
#include <string>

#include "settings/config.h"

namespace pelicarta {

// The nine text fields of the server settings dialog (Windows-1252).
struct ConfigFields {
    std::string User;
    std::string Passwd;
    std::string Server;
    std::string Path;
    std::string Site;
    std::string LargImagem;
    std::string AltImagem;
    std::string LargThumb;
    std::string AltThumb;
};

ConfigFields fieldsFromSettings(const Settings& settings);

// "Salvar" is enabled when server, user, password, path and site are all
// non-empty (blanks count); the size fields take no part.
bool salvarEnabled(const ConfigFields& fields);

// A whole number as the dialog accepts it: optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$" or "0x"; nothing
// after. The value must fit 32 bits (hexadecimal up to FFFFFFFF, taken as the
// 32-bit pattern). nullopt for anything else, the empty text included.
std::optional<std::int32_t> convertInteger(const std::string& text);

// "'<text>' is not a valid integer value".
std::string invalidIntegerMessage(const std::string& text);

// Takes the fields over after "Salvar": the five texts as they stand, then the
// sizes in the order photo width, photo height, thumbnail width, thumbnail
// height, each stored as soon as it converts; the first that fails stops the
// conversion. Returns the conversion error's message, or nullopt.
std::optional<std::string> takeOverFields(const ConfigFields& fields, Settings& settings);

}  // namespace pelicarta
