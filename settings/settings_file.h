#pragma once
// The settings files beside the executable: "Pelicarta.plc" (a zlib stream of
// the settings text, persistent) and "Pelicarta.ini" (the same text in plain,
// present only while one load or save runs).
//
// Contract of the operations: none raises to its caller, except SaveConfig and
// SaveSitePaths, which end with pelicarta::Abort after a failed write (their
// message has been shown). Failures show their messages through the Ui.
#include <string>

#include "platform/secret_protector.h"
#include "platform/ui.h"
#include "settings/config.h"

namespace pelicarta {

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

    // Fills Config and ImageLimits (MinMsgWidth := 123).
    void LoadConfig(Settings& settings);
    // Writes Config and ImageLimits, keeping every other section and key place.
    void SaveConfig(const Settings& settings);

    // The `Config` section, by the reading pattern.
    TSitePaths ReadSitePaths();
    // The site paths dialog's save: writes the four `Config` keys, packs, removes
    // "Pelicarta.ini" in every case.
    void SaveSitePaths(const TSitePaths& paths);

    // The access-code prefix (section `Acesso`, key `Prefixo`, stored protected),
    // by the reading pattern; empty when none is set.
    std::string ReadAccessPrefix();
    // Stores the prefix protected (administrators; see README).
    void WriteAccessPrefix(const std::string& prefix);

private:
    std::string folder_;
    Ui& ui_;
    SecretProtector& secrets_;
};

}  // namespace pelicarta
