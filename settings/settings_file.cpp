#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>

#include "platform/certificate_fingerprint.h"
#include "platform/errors.h"
#include "settings/input_file.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "settings/replacing_file.h"
#include "settings/zlib_container.h"

namespace pelicarta {

namespace {

constexpr const char* kConnection = "Connection";
constexpr const char* kImagem = "Imagem";
constexpr const char* kConfig = "Config";
constexpr const char* kAcesso = "Acesso";
constexpr const char* kPrefixo = "Prefixo";
constexpr const char* kConexao = "Conexao";
constexpr const char* kPastaMiniaturas = "PastaMiniaturas";
constexpr const char* kSeguranca = "Seguranca";
constexpr const char* kModo = "Modo";
constexpr const char* kConfiaveis = "Confiaveis";
constexpr const char* kSimultaneos = "Simultaneos";
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Stands for a key that is not in the file.
constexpr const char* kAbsent = "\x01";

class BusyPointer {
public:
    explicit BusyPointer(Ui& ui) : ui_(ui) { ui_.setBusyCursor(true); }
    ~BusyPointer() { ui_.setBusyCursor(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    Ui& ui_;
};

// Bytes that no settings text holds: control characters other than the
// blanks of the profile format (TAB, LF, VT, FF, CR and the old end-of-file mark).
bool isSettingsText(const std::string& text) {
    for (const unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A)
            return false;
    }
    return true;
}

enum class CopyResult { Copied, NameTaken, Failed };

CopyResult copyExclusively(const std::string& from, const std::string& to) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return errno == EEXIST ? CopyResult::NameTaken : CopyResult::Failed;
    bool ok = true;
    try {
        InputFile in(from);
        char buffer[16384];
        for (std::size_t n; ok && (n = in.read(buffer, sizeof buffer)) > 0;) {
            for (std::size_t done = 0; ok && done < n;) {
                const ssize_t wrote = ::write(out, buffer + done, n - done);
                if (wrote < 0 && errno == EINTR) continue;
                ok = wrote > 0;
                if (ok) done += static_cast<std::size_t>(wrote);
            }
        }
    } catch (const Error&) {
        ok = false;
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(to.c_str());
    return ok ? CopyResult::Copied : CopyResult::Failed;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void showWriteFailed(Ui& ui) {
    ui.messageBox({kSettingsWriteFailed, kSettingsWriteFailedCaption, MsgIcon::Error,
                   MsgButtons::Ok, MsgResult::Ok, false});
}

// A secret of a save could not be protected. Not a pelicarta::Error, so that
// the save does not take it for a failed write of the settings folder.
struct SecretKeyUnavailable {};

}  // namespace

SettingsFile::SettingsFile(std::string folder, Ui& ui, SecretProtector& secrets)
    : folder_(std::move(folder)), ui_(ui), secrets_(secrets) {}

std::string SettingsFile::plcPath() const { return folder_ + "/Pelicarta.plc"; }
std::string SettingsFile::iniPath() const { return folder_ + "/Pelicarta.ini"; }

SettingsFile::PackResult SettingsFile::pack(const std::string& iniPath) {
    BusyPointer busy(ui_);
    std::unique_ptr<InputFile> in;
    try {
        in = std::make_unique<InputFile>(iniPath);
    } catch (const Error&) {
        showPlainMessage(ui_, kSettingsPackFailed);
        return PackResult::InputFailed;
    }
    bool inputFailed = false;
    try {
        ReplacingFile out(plcPath(), true);
        packSettings(
            [&](char* buffer, std::size_t size) {
                try {
                    return in->read(buffer, size);
                } catch (const Error&) {
                    inputFailed = true;
                    throw;
                }
            },
            [&](const char* data, std::size_t size) { out.write(data, size); });
        out.commit();
    } catch (const Error&) {
        showPlainMessage(ui_, kSettingsPackFailed);
        return inputFailed ? PackResult::InputFailed : PackResult::OutputFailed;
    }
    in.reset();
    ::unlink(iniPath.c_str());
    return PackResult::Packed;
}

bool SettingsFile::CompressConfig(const std::string& iniPath) {
    return pack(iniPath) == PackResult::Packed;
}

void SettingsFile::DecompressConfig(const std::string& plcPath) { unpack(plcPath, false); }

SettingsFile::PlainFile SettingsFile::unpack(const std::string& plcPath, bool quietWhenMissing) {
    keepIni_ = false;
    if (pathExists(iniPath())) protectPlainSecrets();
    if (pathExists(iniPath()) && pack(iniPath()) == PackResult::OutputFailed) {
        // Unpacking now would overwrite the newest settings with older ones.
        keepIni_ = true;
        return PlainFile::Whole;
    }
    BusyPointer busy(ui_);
    const bool present = pathExists(plcPath);
    if (quietWhenMissing && !present) {
        ::unlink(iniPath().c_str());
        return PlainFile::Whole;
    }
    std::unique_ptr<InputFile> in;
    try {
        in = std::make_unique<InputFile>(plcPath);
    } catch (const Error&) {
        showPlainMessage(ui_, kSettingsLoadFailed);
        // Without a settings file there is nothing to lose; an unreadable one
        // is not in the plain file, which stays absent (read as empty).
        ::unlink(iniPath().c_str());
        return present ? PlainFile::Partial : PlainFile::Whole;
    }
    try {
        Unpacked unpacked =
            unpackSettings([&](char* buffer, std::size_t size) { return in->read(buffer, size); });
        // Text that holds bytes no settings text holds is not settings at all.
        if (unpacked.status == UnpackStatus::Complete && !isSettingsText(unpacked.text))
            unpacked = {{}, UnpackStatus::Damaged};
        ReplacingFile out(iniPath(), false);
        // The text decoded before a fault is kept; a stream too large for
        // settings is not settings at all.
        out.write(unpacked.text.data(), unpacked.text.size());
        out.commit();
        if (unpacked.status == UnpackStatus::Damaged || unpacked.status == UnpackStatus::TooLarge)
            showPlainMessage(ui_, kSettingsLoadFailed);
        // A stream that stops short (an empty file too) is no error, but the
        // plain file holds only part of the settings.
        return unpacked.status == UnpackStatus::Complete ? PlainFile::Whole : PlainFile::Partial;
    } catch (const Error&) {
        showPlainMessage(ui_, kSettingsLoadFailed);
        return PlainFile::Unwritten;
    }
}

bool SettingsFile::keepDamagedAside() {
    const std::string damaged = plcPath();
    for (int number = 1; number <= kMaxDamagedCopies; ++number) {
        const std::string copy = damagedCopyPath(number);
        // A second name for the same bytes: nothing is read, and an earlier
        // copy is never replaced (link fails when the name is taken).
        if (::link(damaged.c_str(), copy.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        // A folder without hard links (a memory stick's FAT): a copy, made exclusively.
        const CopyResult copied = copyExclusively(damaged, copy);
        if (copied == CopyResult::Copied) return true;
        if (copied == CopyResult::Failed) return false;
    }
    return false;
}

std::string SettingsFile::damagedCopyPath(int number) const {
    return plcPath() + kDamagedCopySuffix + std::to_string(number);
}

void SettingsFile::protectPlainSecrets() {
    try {
        std::string bytes;
        {
            InputFile in(iniPath());
            bytes = in.readAll(kMaxSettingsText + 1);
        }
        // Rewriting a file longer than the settings text would cut it.
        if (bytes.size() > kMaxSettingsText) return;
        ProfileText text(bytes);
        bool changed = false;
        for (const auto& [section, key] :
             {std::pair{kConnection, "Password"}, {kAcesso, kPrefixo}}) {
            const auto plain = text.value(section, key);
            if (!plain || plain->empty() || secrets_.isProtected(*plain)) continue;
            text.set(section, key, secrets_.protect(*plain));
            changed = true;
        }
        if (!changed) return;
        const std::string updated = text.text();
        ReplacingFile out(iniPath(), false);
        out.write(updated.data(), updated.size());
        out.commit();
    } catch (const Error&) {
        // Taken in as it stands; the next save protects the password.
    }
}

void SettingsFile::removeIni() {
    if (!keepIni_) ::unlink(iniPath().c_str());
    keepIni_ = false;
}

std::string SettingsFile::readSecret(const std::string& stored) {
    if (!secrets_.isProtected(stored)) return stored;
    return secrets_.unprotect(stored).value_or(std::string());
}

std::string SettingsFile::readPassword(const std::string& stored) {
    if (!secrets_.isProtected(stored)) return stored;
    if (auto plain = secrets_.unprotect(stored)) return *plain;
    showPlainMessage(ui_, kStoredPasswordUnreadable);
    return {};
}

std::string SettingsFile::protectSecret(const std::string& plain) {
    try {
        return secrets_.protect(plain);
    } catch (const Error&) {
        throw SecretKeyUnavailable{};
    }
}

template <class ReadKeys>
auto SettingsFile::readWith(ReadKeys&& read) {
    DecompressConfig(plcPath());
    struct RemoveIni {
        SettingsFile& self;
        ~RemoveIni() { self.removeIni(); }
    } removeAtEnd{*this};
    const ProfileFile ini(iniPath());
    return read(ini);
}

bool SettingsFile::unpackForSave(bool quietWhenMissing) {
    switch (unpack(plcPath(), quietWhenMissing)) {
    case PlainFile::Whole:
        return true;
    case PlainFile::Partial:
        // Packing would replace the settings with what could be read of them:
        // the file is kept aside first, whole.
        if (keepDamagedAside()) return true;
        break;
    case PlainFile::Unwritten:
        break;
    }
    ::unlink(iniPath().c_str());
    return false;
}

template <class WriteKeys>
void SettingsFile::saveWith(WriteKeys&& write) {
    if (!unpackForSave(true)) {
        showWriteFailed(ui_);
        throw Abort();
    }
    bool writeFailed = false;
    std::exception_ptr other;
    try {
        ProfileFile ini(iniPath());
        write(ini);
        ini.updateFile();
    } catch (const SecretKeyUnavailable&) {
        // Nothing was written: the plain file goes, the settings stay as they were.
        removeIni();
        ui_.messageBox({kSecretKeyFailed, kSettingsWriteFailedCaption, MsgIcon::Error,
                        MsgButtons::Ok, MsgResult::Ok, false});
        throw Abort();
    } catch (const Error&) {
        writeFailed = true;
    } catch (...) {
        other = std::current_exception();
    }
    pack(iniPath());
    keepIni_ = false;
    if (other) std::rethrow_exception(other);
    if (writeFailed) {
        showWriteFailed(ui_);
        throw Abort();
    }
}

void SettingsFile::LoadConfig(Settings& settings) {
    readWith([&](const ProfileFile& ini) {
        TConfig& c = settings.Config;
        c.Username = ini.readString(kConnection, "Username", "");
        c.Password = readPassword(ini.readString(kConnection, "Password", ""));
        c.Hostname = ini.readString(kConnection, "Hostname", "");
        c.BasePath = ini.readString(kConnection, "BasePath", "");
        c.BaseSite = ini.readString(kConnection, "BaseSite", "");
        TImageLimits& l = settings.ImageLimits;
        l.MaxImagem = ini.readInteger(kImagem, "MaxImagem", 500);
        l.MaxImagemH = ini.readInteger(kImagem, "MaxImagemH", 500);
        l.MaxThumb = ini.readInteger(kImagem, "MaxThumb", 141);
        l.MaxThumbH = ini.readInteger(kImagem, "MaxThumbH", 141);
        l.MinMsgWidth = 123;
        settings.Conexao = readConexao(ini);
    });
}

TConexao SettingsFile::readConexao(const ProfileFile& ini) {
    TConexao c;
    // Only the values the program knows; anything else keeps the default.
    if (ini.readInteger(kConexao, kPastaMiniaturas, 0) == 1)
        c.PastaMiniaturas = ThumbFolderLayout::Subfolder;
    if (ini.readInteger(kConexao, kSeguranca, 0) == 1)
        c.Seguranca = ConnectionSecurity::ExplicitFtps;
    if (ini.readInteger(kConexao, kModo, 0) == 1) c.Modo = DataConnectionMode::Passive;
    c.Confiaveis = parseTrustedFingerprints(ini.readString(kConexao, kConfiaveis, ""));
    const std::int32_t simultaneos = ini.readInteger(kConexao, kSimultaneos, kMinSimultaneos);
    if (simultaneos >= kMinSimultaneos && simultaneos <= kMaxSimultaneos)
        c.Simultaneos = simultaneos;
    return c;
}

std::map<std::string, std::string> SettingsFile::parseTrustedFingerprints(const std::string& text) {
    std::map<std::string, std::string> trusted;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = pair.find('=');
        if (eq == 0 || eq == std::string::npos) continue;
        const std::string fingerprint = normalFingerprint(pair.substr(eq + 1));
        if (fingerprint.empty()) continue;
        trusted[lowerAscii(pair.substr(0, eq))] = fingerprint;
    }
    return trusted;
}

std::string
SettingsFile::trustedFingerprintsText(const std::map<std::string, std::string>& trusted) {
    std::string text;
    for (const auto& [host, fingerprint] : trusted) {
        // A name that could not be read back is not stored.
        if (host.empty() || host.find_first_of("= \t") != std::string::npos) continue;
        const std::string normal = normalFingerprint(fingerprint);
        if (normal.empty()) continue;
        if (!text.empty()) text += ' ';
        text += lowerAscii(host) + '=' + normal;
    }
    return text;
}

void SettingsFile::saveConexao(const TConexao& conexao) {
    saveWith([&](ProfileFile& ini) {
        ini.writeInteger(kConexao, kPastaMiniaturas,
                         static_cast<std::int32_t>(conexao.PastaMiniaturas));
        // The newer keys are written once they hold something other than
        // their default, or when the file has them already: a file whose
        // options were never changed keeps the form it always had.
        const auto writeInteger = [&ini](const char* key, std::int32_t value) {
            if (value != 0 || ini.readString(kConexao, key, kAbsent) != kAbsent)
                ini.writeInteger(kConexao, key, value);
        };
        writeInteger(kSeguranca, static_cast<std::int32_t>(conexao.Seguranca));
        writeInteger(kModo, static_cast<std::int32_t>(conexao.Modo));
        // One session is what a file without the key means.
        if (conexao.Simultaneos != kMinSimultaneos ||
            ini.readString(kConexao, kSimultaneos, kAbsent) != kAbsent)
            ini.writeInteger(kConexao, kSimultaneos, conexao.Simultaneos);
        const std::string trusted = trustedFingerprintsText(conexao.Confiaveis);
        if (!trusted.empty() || ini.readString(kConexao, kConfiaveis, kAbsent) != kAbsent)
            ini.writeString(kConexao, kConfiaveis, trusted);
    });
}

void SettingsFile::SaveConfig(const Settings& settings) {
    saveWith([&](ProfileFile& ini) {
        const TConfig& c = settings.Config;
        // With no new password, a stored one that cannot be opened stays as
        // it is: the key may come back.
        const std::string stored = ini.readString(kConnection, "Password", "");
        const bool keepStored =
            c.Password.empty() && secrets_.isProtected(stored) && !secrets_.unprotect(stored);
        ini.writeString(kConnection, "Username", c.Username);
        if (!keepStored) ini.writeString(kConnection, "Password", protectSecret(c.Password));
        ini.writeString(kConnection, "Hostname", c.Hostname);
        ini.writeString(kConnection, "BasePath", c.BasePath);
        ini.writeString(kConnection, "BaseSite", c.BaseSite);
        const TImageLimits& l = settings.ImageLimits;
        ini.writeInteger(kImagem, "MaxImagem", l.MaxImagem);
        ini.writeInteger(kImagem, "MaxImagemH", l.MaxImagemH);
        ini.writeInteger(kImagem, "MaxThumb", l.MaxThumb);
        ini.writeInteger(kImagem, "MaxThumbH", l.MaxThumbH);
    });
}

TSitePaths SettingsFile::readSitePaths() {
    return readWith([](const ProfileFile& ini) {
        TSitePaths p;
        p.Galeria = ini.readString(kConfig, "Galeria", "");
        p.Insere = ini.readString(kConfig, "Insere", "");
        p.Foto = ini.readString(kConfig, "Foto", "");
        p.Thumb = ini.readString(kConfig, "Thumb", "");
        return p;
    });
}

void SettingsFile::saveSitePaths(const TSitePaths& paths) { saveSitePaths(paths, {}); }

void SettingsFile::saveSitePaths(const TSitePaths& paths, const std::function<void()>& afterPack) {
    if (!unpackForSave(false)) {
        if (afterPack) afterPack();
        showWriteFailed(ui_);
        throw Abort();
    }
    bool writeFailed = false;
    try {
        ProfileFile ini(iniPath());
        ini.writeString(kConfig, "Galeria", paths.Galeria);
        ini.writeString(kConfig, "Insere", paths.Insere);
        ini.writeString(kConfig, "Foto", paths.Foto);
        ini.writeString(kConfig, "Thumb", paths.Thumb);
        ini.updateFile();
    } catch (const Error&) {
        writeFailed = true;
    }
    pack(iniPath());
    keepIni_ = false;
    ::unlink(iniPath().c_str());
    if (afterPack) afterPack();
    if (writeFailed) {
        showWriteFailed(ui_);
        throw Abort();
    }
}

std::string SettingsFile::readAccessPrefix() {
    try {
        InputFile in(plcPath());
        const Unpacked unpacked =
            unpackSettings([&](char* buffer, std::size_t size) { return in.read(buffer, size); });
        const std::optional<std::string> stored =
            ProfileText(unpacked.text).value(kAcesso, kPrefixo);
        return stored ? readSecret(*stored) : std::string();
    } catch (const Error&) {
        return {};
    }
}

void SettingsFile::writeAccessPrefix(const std::string& prefix) {
    saveWith([&](ProfileFile& ini) { ini.writeString(kAcesso, kPrefixo, protectSecret(prefix)); });
}

}  // namespace pelicarta
