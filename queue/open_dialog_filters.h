#pragma once
// The filters of the open-file dialog dlgAbrir, the first selected at start.
// The dialog has no title of its own, takes several files at once, requires
// the folder and every chosen file to exist, hides the read-only box and can
// be resized.
#include <array>

namespace pelicarta {

struct OpenDialogFilter {
    const char* text;
    const char* patterns;  // separated by ";"
};

inline constexpr std::array<OpenDialogFilter, 3> kOpenDialogFilters{{
    {"Arquivos de Imagens (*.gif,*.jpg,*.jpeg)", "*.gif;*.jpg;*.jpeg"},
    {"Arquivos de Imagem JPEG (*.jpg,*.jpeg)", "*.jpg;*.jpeg"},
    {"Arquivos de Imagem GIF (*.gif)", "*.gif"},
}};

}  // namespace pelicarta
