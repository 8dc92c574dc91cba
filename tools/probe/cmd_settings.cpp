// settings-load <dir>: loads the settings of the executable folder <dir> and
// prints TConfig, TImageLimits, TConexao and the site paths.
// settings-save <dir> [Field=value ...]: loads, sets the named fields of
// TConfig / TImageLimits and saves them. A field of TConexao
// (`PastaMiniaturas=0|1`, `Seguranca=0|1`, `Modo=0|1`, `Simultaneos=1..4`,
// `Confiaveis=host=fingerprint ...`) is saved by the `Conexao` section's own save, and
// only when one is given; given alone, it is the only thing written. `Prefixo=XY` also stores the
// access-code prefix (protected): this is how an administrator sets it for an installation. Exit
// code 1 when a save reports that it could not write. Note that settings-load prints the password
// in clear: it is a tool for the user who owns these settings, not for logs.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/sodium_secret_protector.h"
#include "settings/integer_text.h"
#include "settings/settings_file.h"
#include "tools/probe/probe.h"

namespace pelicarta::probe {

namespace {

constexpr const char* kLoadUsage = "settings-load <dir>";
constexpr const char* kSaveUsage = "settings-save <dir> [Field=value ...]";

void printSettings(const Settings& s) {
    printValue("Username", s.Config.Username);
    printValue("Password", s.Config.Password);
    printValue("Hostname", s.Config.Hostname);
    printValue("BasePath", s.Config.BasePath);
    printValue("BaseSite", s.Config.BaseSite);
    printValue("MaxImagem", std::to_string(s.ImageLimits.MaxImagem));
    printValue("MaxImagemH", std::to_string(s.ImageLimits.MaxImagemH));
    printValue("MaxThumb", std::to_string(s.ImageLimits.MaxThumb));
    printValue("MaxThumbH", std::to_string(s.ImageLimits.MaxThumbH));
    printValue("MinMsgWidth", std::to_string(s.ImageLimits.MinMsgWidth));
    printValue("PastaMiniaturas", std::to_string(static_cast<int>(s.Conexao.PastaMiniaturas)));
    printValue("Seguranca", std::to_string(static_cast<int>(s.Conexao.Seguranca)));
    printValue("Modo", std::to_string(static_cast<int>(s.Conexao.Modo)));
    printValue("Simultaneos", std::to_string(s.Conexao.Simultaneos));
    printValue("Confiaveis", SettingsFile::trustedFingerprintsText(s.Conexao.Confiaveis));
}

// Sets one field of TConexao; false for an unknown name or a value the
// program does not know.
bool setConexaoField(TConexao& c, const std::string& name, const std::string& value) {
    if (name == "Confiaveis") {
        // "host=fingerprint" pairs apart by blanks; empty forgets them all.
        // A pair that does not read is refused, not dropped.
        const auto trusted = SettingsFile::parseTrustedFingerprints(value);
        std::size_t pairs = 0;
        for (std::size_t at = 0; at < value.size();) {
            std::size_t end = value.find(' ', at);
            if (end == std::string::npos) end = value.size();
            if (end > at) ++pairs;
            at = end + 1;
        }
        if (trusted.size() != pairs) return false;
        c.Confiaveis = trusted;
        return true;
    }
    if (name == "Simultaneos") {
        const auto parsed = parseIntegerText(value);
        if (!parsed || *parsed < kMinSimultaneos || *parsed > kMaxSimultaneos) return false;
        c.Simultaneos = *parsed;
        return true;
    }
    if (name != "PastaMiniaturas" && name != "Seguranca" && name != "Modo") return false;
    const auto parsed = parseIntegerText(value);
    if (!parsed || (*parsed != 0 && *parsed != 1)) return false;
    if (name == "PastaMiniaturas") c.PastaMiniaturas = static_cast<ThumbFolderLayout>(*parsed);
    if (name == "Seguranca") c.Seguranca = static_cast<ConnectionSecurity>(*parsed);
    if (name == "Modo") c.Modo = static_cast<DataConnectionMode>(*parsed);
    return true;
}

int settingsLoad(const Args& args) {
    if (args.size() != 1) return usageError(kLoadUsage);
    ProbeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file(args[0], ui, secrets);
    Settings settings;
    file.LoadConfig(settings);
    printSettings(settings);
    const TSitePaths paths = file.readSitePaths();
    printValue("Galeria", paths.Galeria);
    printValue("Insere", paths.Insere);
    printValue("Foto", paths.Foto);
    printValue("Thumb", paths.Thumb);
    return 0;
}

// Sets one field; false for an unknown name or a value that is not a number.
bool setField(Settings& s, const std::string& name, const std::string& value) {
    std::string* text = name == "Username"   ? &s.Config.Username
                        : name == "Password" ? &s.Config.Password
                        : name == "Hostname" ? &s.Config.Hostname
                        : name == "BasePath" ? &s.Config.BasePath
                        : name == "BaseSite" ? &s.Config.BaseSite
                                             : nullptr;
    if (text) {
        *text = value;
        return true;
    }
    std::int32_t* number = name == "MaxImagem"     ? &s.ImageLimits.MaxImagem
                           : name == "MaxImagemH"  ? &s.ImageLimits.MaxImagemH
                           : name == "MaxThumb"    ? &s.ImageLimits.MaxThumb
                           : name == "MaxThumbH"   ? &s.ImageLimits.MaxThumbH
                           : name == "MinMsgWidth" ? &s.ImageLimits.MinMsgWidth
                                                   : nullptr;
    if (!number) return false;
    const auto parsed = parseIntegerText(value);
    if (!parsed) return false;
    *number = *parsed;
    return true;
}

int settingsSave(const Args& args) {
    if (args.empty()) return usageError(kSaveUsage);
    // Every argument is checked before anything is loaded or written.
    Settings changes;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::pair<std::string, std::string>> conexaoFields;
    bool setPrefix = false;
    std::string prefix;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::size_t eq = args[i].find('=');
        if (eq == std::string::npos) return usageError(kSaveUsage);
        const std::string name = args[i].substr(0, eq);
        const std::string value = argToCp1252(args[i].substr(eq + 1));
        if (name == "Prefixo") {
            setPrefix = true;
            prefix = value;
            continue;
        }
        if (setConexaoField(changes.Conexao, name, value)) {
            conexaoFields.emplace_back(name, value);
            continue;
        }
        if (!setField(changes, name, value)) return usageError(kSaveUsage);
        fields.emplace_back(name, value);
    }
    ProbeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file(args[0], ui, secrets);
    Settings settings;
    // A folder without settings yet starts from the defaults, which is no
    // failure (a load would report the missing file).
    if (::access(file.plcPath().c_str(), F_OK) == 0 || ::access(file.iniPath().c_str(), F_OK) == 0)
        file.LoadConfig(settings);
    for (const auto& [name, value] : fields) setField(settings, name, value);
    for (const auto& [name, value] : conexaoFields) setConexaoField(settings.Conexao, name, value);
    try {
        // Options alone touch their own section only.
        if (!fields.empty() || conexaoFields.empty()) file.SaveConfig(settings);
        if (!conexaoFields.empty()) file.saveConexao(settings.Conexao);
        if (setPrefix) file.writeAccessPrefix(prefix);
    } catch (const Abort&) {
        return 1;  // the save showed why
    }
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("settings-load", kLoadUsage, settingsLoad);
PELICARTA_PROBE_COMMAND("settings-save", kSaveUsage, settingsSave);

}  // namespace pelicarta::probe
