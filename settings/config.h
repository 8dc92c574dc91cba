#pragma once
// The settings records shared by the whole program.
#include <cstdint>
#include <string>

namespace pelicarta {

struct TConfig {
    std::string Username;
    std::string Password;
    std::string Hostname;
    std::string BasePath;
    std::string BaseSite;
};

struct TImageLimits {
    std::int32_t MaxImagem = 500;
    std::int32_t MaxThumb = 141;
    std::int32_t MaxImagemH = 500;
    std::int32_t MaxThumbH = 141;
    std::int32_t MinMsgWidth = 123;  // not stored; set by every load
};

struct TSitePaths {
    std::string Galeria;
    std::string Insere;
    std::string Foto;
    std::string Thumb;
};

// The one process-wide settings state: created by the program's entry and
// handed by reference to whoever reads or changes it.
struct Settings {
    TConfig Config;
    TImageLimits ImageLimits;
};

}  // namespace pelicarta
