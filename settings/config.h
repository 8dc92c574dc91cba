#pragma once
// The settings records shared by the whole program.
#include <cstdint>
#include <map>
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
// The key `Seguranca`: how the FTP control and data connections are protected.
enum class ConnectionSecurity : std::int32_t {
    None = 0,          // plain FTP
    ExplicitFtps = 1,  // AUTH TLS, then PBSZ 0 and PROT P
    // Any other value read from the file is kept as it is and refused when a
    // connection is to be made.
};

// The key `Modo`: who opens the FTP data connections.
enum class DataConnectionMode : std::int32_t {
    Active = 0,   // the server connects back (PORT)
    Passive = 1,  // the program connects (EPSV, or PASV)
};

struct TConexao {
    ThumbFolderLayout PastaMiniaturas = ThumbFolderLayout::Backslash;
    ConnectionSecurity Seguranca = ConnectionSecurity::None;
    DataConnectionMode Modo = DataConnectionMode::Active;
    // The key `Confiaveis`: FTP host name (lower case, without the port) ->
    // the SHA-256 fingerprint ("AB:CD:...") of a certificate the user chose to
    // trust although it does not check (a self-signed one). Not secret.
    std::map<std::string, std::string> Confiaveis{};
    // The key `Simultaneos`: how many FTP sessions a run may keep at once,
    // each sending an entry of its own (kMinSimultaneos..kMaxSimultaneos).
    std::int32_t Simultaneos = 1;
};

constexpr std::int32_t kMinSimultaneos = 1;
constexpr std::int32_t kMaxSimultaneos = 4;

// The one process-wide settings state: created by the program's entry and
// handed by reference to whoever reads or changes it.
struct Settings {
    TConfig Config;
    TImageLimits ImageLimits;
    TConexao Conexao;
};

}  // namespace pelicarta
