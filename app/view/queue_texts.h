#pragma once
// Cell texts of the queue grid, formed each time a cell is drawn so that the
// percentage of a row being sent is the one current at its last repaint.
// Texts are Windows-1252; Arquivo holds the path as the OS gave it.
#include <cstdint>
#include <optional>
#include <string>

namespace pelicarta {

// memArquivosArquivoGetText: for display the file-name part after the last "/"
// (the whole path when there is none); for editing the whole path.
std::string memArquivosArquivoGetText(const std::string& arquivo, bool displayText);

// memArquivosEstadoGetText: the state in words for display; for editing the
// value in decimal. Empty when the row has no value.
std::string memArquivosEstadoGetText(std::optional<std::int16_t> estado, const std::string& msg,
                                     std::uint8_t percent, bool displayText);

}  // namespace pelicarta
