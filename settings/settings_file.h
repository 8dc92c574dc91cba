#pragma once
// The settings files beside the executable: "Pelicarta.plc" (a zlib stream of
// the settings text, persistent) and "Pelicarta.ini" (the same text in plain,
// present only while one load or save runs).
//
// Contract of the operations: none raises to its caller, except SaveConfig,
// saveConexao, saveSitePaths and writeAccessPrefix, which end with pelicarta::Abort after a
// failed write (their message has been shown). Failures show their messages
// through the Ui; the busy pointer is set while a file is unpacked or packed
// and always set back.
//
// "Pelicarta.plc" is only ever replaced by renaming a complete new file over
// it, so a save that fails at any point leaves the previous settings loadable.
// A save writes all its keys to "Pelicarta.ini" at once, so a pack never takes
// in some of them only.
//
// A damaged "Pelicarta.plc" (unreadable, not a zlib stream, damaged data or
// checksum, more text than kMaxSettingsText, text that holds control bytes no
// settings text holds, or a stream that stops short) never locks the program
// out of its settings, and nothing of it is lost: a load reads what was
// decoded (the load message for all but a stream that stops short); a save
// first keeps the file beside it, byte for byte, as
// "Pelicarta.plc.danificado-N" (N the first number whose name is free: an
// earlier copy is never replaced), then writes its keys into what was decoded
// and packs. Only when no copy can be kept does the save write nothing
// (message of a failed write, Abort).
// "Pelicarta.ini" is removed by every load and save, with two exceptions, both
// cases where it holds settings that could not be packed: after the pack at
// the end of SaveConfig (or writeAccessPrefix) failed, and when a load found
// it but could not pack it (it is then read as the settings and kept for the
// next load to take in).
//
// Secrets (the FTP password, the access-code prefix) are stored protected by
// the SecretProtector; a stored value not in the protected form is taken as
// plain, and SaveConfig stores both protected. A "Pelicarta.ini" placed by
// hand is taken in with its plain password already protected.
//
// A protected password that cannot be opened (its key missing, unreadable or
// another one) loads as empty, and LoadConfig says so once. A save keeps that
// stored text as it is until a new password is given, so putting the key back
// recovers it; and a save never makes a new key while it keeps such a value.
// A save whose secret cannot be protected (the key cannot be read or made)
// writes nothing and says so (kSecretKeyFailed, Abort): it is not a problem of
// the settings folder's rights.
#include <functional>
#include <map>
#include <string>

#include "platform/secret_protector.h"
#include "platform/ui.h"
#include "settings/config.h"

namespace pelicarta {

class ProfileFile;

// The messages of the settings file, in Windows-1252.
inline constexpr const char* kSettingsLoadFailed =
    "N\xE3o foi possivel carregar os parametros iniciais";
inline constexpr const char* kSettingsPackFailed =
    "N\xE3o foi possivel gravar os parametros iniciais";
inline constexpr const char* kSettingsWriteFailed =
    "Erro ao salvar configura\xE7oes. Verifique se o arquivo\re/ou a pasta possuem permissao de "
    "escrita!";
inline constexpr const char* kSettingsWriteFailedCaption = "Configura\xE7oes";
inline constexpr const char* kStoredPasswordUnreadable =
    "N\xE3o foi poss\xEDvel ler a senha gravada: a chave que a protege est\xE1 ausente ou n\xE3o "
    "pode ser "
    "lida.\rDigite a senha novamente em Configura\xE7\xF5"
    "es Servidor.";
inline constexpr const char* kSecretKeyFailed =
    "N\xE3o foi poss\xEDvel proteger a senha: a chave que a protege n\xE3o pode ser lida nem "
    "criada.\rAs configura\xE7\xF5"
    "es n\xE3o foram salvas.";

class SettingsFile {
public:
    // `folder`: the executable's folder (without a trailing "/").
    SettingsFile(std::string folder, Ui& ui, SecretProtector& secrets);

    std::string plcPath() const;  // folder + "/Pelicarta.plc"
    std::string iniPath() const;  // folder + "/Pelicarta.ini"

    // Takes in a present "Pelicarta.ini", then unpacks "Pelicarta.plc" into it.
    void DecompressConfig(const std::string& plcPath);
    // Packs "Pelicarta.ini" into "Pelicarta.plc" (written beside it and renamed
    // over it) and removes "Pelicarta.ini". False after a failure (message shown).
    bool CompressConfig(const std::string& iniPath);

    // Fills Config, ImageLimits (MinMsgWidth := 123) and Conexao.
    void LoadConfig(Settings& settings);
    // Writes Config and ImageLimits, keeping every other section and key place.
    // The `Conexao` section is not written here: a file that never had it
    // keeps the form it always had.
    void SaveConfig(const Settings& settings);
    // Writes the `Conexao` section alone, by the writing pattern of
    // SaveConfig and with its failures (Abort after a failed write, and
    // nothing written over a file that could not be unpacked whole).
    void saveConexao(const TConexao& conexao);

    // The `Config` section, by the reading pattern.
    TSitePaths readSitePaths();
    // The site paths dialog's save: writes the four `Config` keys, packs, removes
    // "Pelicarta.ini" in every case.
    void saveSitePaths(const TSitePaths& paths);
    // The same; `afterPack` runs after the pack and before the write-failure
    // message (the dialog hides itself there).
    void saveSitePaths(const TSitePaths& paths, const std::function<void()>& afterPack);

    // The access-code prefix (section `Acesso`, key `Prefixo`, stored protected);
    // empty when none is set or the file cannot be read. Read for the access
    // gate, before it opens: quietly (no message, no busy pointer), from
    // "Pelicarta.plc" alone and in memory, so that a plain "Pelicarta.ini"
    // beside the executable is neither taken in nor believed.
    std::string readAccessPrefix();
    // Stores the prefix protected (administrators; see README).
    void writeAccessPrefix(const std::string& prefix);

    // Where the n-th copy of a damaged "Pelicarta.plc" is kept (n from 1).
    std::string damagedCopyPath(int number) const;
    static constexpr const char* kDamagedCopySuffix = ".danificado-";
    static constexpr int kMaxDamagedCopies = 100;

private:
    enum class PackResult { Packed, InputFailed, OutputFailed };
    PackResult pack(const std::string& iniPath);
    enum class PlainFile {
        Whole,      // "Pelicarta.ini" holds the settings whole (or there are none)
        Partial,    // "Pelicarta.plc" is damaged: the plain file holds what was decoded
        Unwritten,  // the plain file could not be written
    };
    PlainFile unpack(const std::string& plcPath, bool quietWhenMissing);
    // The first step of a save. False (nothing to write into) when the plain
    // file could not be written, or when a damaged "Pelicarta.plc" could not
    // be kept aside.
    bool unpackForSave(bool quietWhenMissing);
    bool keepDamagedAside();
    // A plain password or access-code prefix in a present "Pelicarta.ini" is
    // stored protected in it before the file is taken in; every other line
    // keeps its bytes.
    void protectPlainSecrets();
    void removeIni();
    static TConexao readConexao(const ProfileFile& ini);

public:
    // The key `Confiaveis`: "host=fingerprint" pairs apart by one blank, host
    // names in lower case, fingerprints as "AB:CD:...". A pair that does not
    // read is skipped.
    static std::map<std::string, std::string> parseTrustedFingerprints(const std::string& text);
    static std::string trustedFingerprintsText(const std::map<std::string, std::string>& trusted);
    std::string readSecret(const std::string& stored);
    // The plain password of a stored value; a protected one that cannot be
    // opened gives empty text after kStoredPasswordUnreadable.
    std::string readPassword(const std::string& stored);
    // The protected form; throws SecretKeyUnavailable (settings_file.cpp)
    // when the key cannot be read or made.
    std::string protectSecret(const std::string& plain);
    // The writing pattern of SaveConfig: unpack (quiet when there is no file
    // yet), `write`, pack; after a failed write the message and Abort.
    template <class WriteKeys>
    void saveWith(WriteKeys&& write);
    template <class ReadKeys>
    auto readWith(ReadKeys&& read);

    std::string folder_;
    Ui& ui_;
    SecretProtector& secrets_;
    // Set by an unpack that could not take in a present "Pelicarta.ini" for
    // want of a place to pack it: that file holds the newest settings.
    bool keepIni_ = false;
};

}  // namespace pelicarta
