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

// Where a gallery's thumbnails go on the server: the value of the key
// `PastaMiniaturas`.
enum class ThumbFolderLayout : std::int32_t {
    // <BasePath>/<code>\<Thumb>: one name with a backslash in it, which the
    // sites written for this program expect.
    Backslash = 0,
    // <BasePath>/<code>/<Thumb>: a real subfolder, for servers that refuse a
    // backslash in a name.
    Subfolder = 1,
};

// The options of the FTP connection (the `Conexao` section). A file without
// the section gives these values, which behave as the program always has.
struct TConexao {
    ThumbFolderLayout PastaMiniaturas = ThumbFolderLayout::Backslash;
};

// The one process-wide settings state: created by the program's entry and
// handed by reference to whoever reads or changes it.
struct Settings {
    TConfig Config;
    TImageLimits ImageLimits;
    TConexao Conexao;
};

}  // namespace pelicarta
