/*
 * Checks SettingsFile, which keeps the settings as INI text packed in a zlib stream,
 * "Pelicarta.plc", through the SettingsTest fixture's folder, FakeUi and secret protector. Loads
 * of missing or unreadable files end in defaults. A plain "Pelicarta.ini" found at any unpack is
 * taken in, with its password and prefix protected, and then deleted. Each save rewrites only its
 * own keys in the existing text, protects its secrets and packs the result. The last test follows
 * a stored password whose key file is lost or spoilt.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "platform/errors.h"
#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta::test {
namespace {

// Expected values of ui.texts(): no message, or only the load failure.
const std::vector<std::string> kNoMessages;
const std::vector<std::string> kLoadMessage{kSettingsLoadFailed};

// The defaults: every connection text empty, 500 for the photo limits, 141 for the thumbnail
// limits and 123 for MinMsgWidth.
void expectDefaults(const Settings& s) {
    EXPECT_EQ(s.Config.Username, "");
    EXPECT_EQ(s.Config.Password, "");
    EXPECT_EQ(s.Config.Hostname, "");
    EXPECT_EQ(s.Config.BasePath, "");
    EXPECT_EQ(s.Config.BaseSite, "");
    EXPECT_EQ(s.ImageLimits.MaxImagem, 500);
    EXPECT_EQ(s.ImageLimits.MaxImagemH, 500);
    EXPECT_EQ(s.ImageLimits.MaxThumb, 141);
    EXPECT_EQ(s.ImageLimits.MaxThumbH, 141);
    EXPECT_EQ(s.ImageLimits.MinMsgWidth, 123);
}

// MinMsgWidth is compared with the default 123 and not with b, since the saved text shown below
// carries no key for it.
void expectSameSettings(const Settings& a, const Settings& b) {
    EXPECT_EQ(a.Config.Username, b.Config.Username);
    EXPECT_EQ(a.Config.Password, b.Config.Password);
    EXPECT_EQ(a.Config.Hostname, b.Config.Hostname);
    EXPECT_EQ(a.Config.BasePath, b.Config.BasePath);
    EXPECT_EQ(a.Config.BaseSite, b.Config.BaseSite);
    EXPECT_EQ(a.ImageLimits.MaxImagem, b.ImageLimits.MaxImagem);
    EXPECT_EQ(a.ImageLimits.MaxImagemH, b.ImageLimits.MaxImagemH);
    EXPECT_EQ(a.ImageLimits.MaxThumb, b.ImageLimits.MaxThumb);
    EXPECT_EQ(a.ImageLimits.MaxThumbH, b.ImageLimits.MaxThumbH);
    EXPECT_EQ(a.ImageLimits.MinMsgWidth, 123);
}

// The value of the Password key as it stands in the file.
std::string storedPassword(const std::string& text) {
    // The search includes the CRLF before the key, so it finds only a Password line that follows
    // another line, and gives empty when there is none.
    const std::size_t at = text.find("\r\nPassword=");
    if (at == std::string::npos) return {};
    // 11 is the length of "\r\nPassword=", so start is the first byte of the value.
    const std::size_t start = at + 11;
    // With no CRLF after the value, find gives npos and substr takes the rest of the text.
    return text.substr(start, text.find("\r\n", start) - start);
}

// Loads that end in the defaults, and whether they say so.
TEST_F(SettingsTest, LoadsDefaultsFromMissingEmptyOrForeignFiles) {
    // One load: the packed bytes, or nullopt for no file, and the messages that load should show.
    struct Case {
        const char* name;
        std::optional<std::string> plc;
        std::vector<std::string> messages;
    };
    // An empty file gives defaults silently. A missing file, plain text, a 1 GiB stream and text
    // over 1 MiB each show the load message.
    const Case cases[] = {
        {"no files", std::nullopt, kLoadMessage},
        {"empty plc", std::string(), kNoMessages},
        {"not a zlib stream", std::string("[Connection]\r\nUsername=bob\r\n"), kLoadMessage},
        {"a stream of 1 GiB", zlibBomb(1024), kLoadMessage},
        {"settings text over 1 MiB",
         zlibCompress("[Connection]\r\nUsername=bob\r\n" + std::string(1 << 20, ';')),
         kLoadMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(dir.file("Pelicarta.plc").c_str());
        // The file is removed and then written again only when the case has bytes for it.
        if (c.plc) dir.write("Pelicarta.plc", *c.plc);
        ui.shown.clear();
        expectDefaults(load());
        EXPECT_EQ(ui.texts(), c.messages);
        // Every message is a plain box captioned with the application title.
        for (const auto& m : ui.shown) {
            EXPECT_EQ(m.caption, kApplicationTitle);
            EXPECT_EQ(m.icon, MsgIcon::None);
        }
        EXPECT_FALSE(dir.exists("Pelicarta.ini"));
        EXPECT_EQ(ui.busyDepth, 0);
    }
}

TEST_F(SettingsTest, AStreamThatStopsShortGivesTheKeysOfItsDecodedPart) {
    const std::string text =
        "[Connection]\r\nUsername=fotos\r\nHostname=ftp.example\r\n[Imagem]\r\nMaxImagem=640\r\n";
    // Level 0 stores the text uncompressed, so the stream's bytes follow the text's bytes at a
    // fixed offset.
    const std::string stream = zlibCompress(text, 0);  // stored: the cut point is a text offset
    // 2 bytes of zlib header and 5 of stored-block header come before the text, so the cut falls
    // four bytes into "[Imagem]", after "[Ima".
    const std::size_t cut = 2 + 5 + text.find("[Imagem]") + 4;
    dir.write("Pelicarta.plc", stream.substr(0, cut));
    const Settings s = load();
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(s.Config.Username, "fotos");
    EXPECT_EQ(s.Config.Hostname, "ftp.example");
    // The Imagem section was cut off, so MaxImagem stays at its default.
    EXPECT_EQ(s.ImageLimits.MaxImagem, 500);
}

TEST_F(SettingsTest, ReadsValuesByTheProfileRules) {
    // Section and key names match in any case. Blanks around a value are trimmed, one pair of
    // double or single quotes is stripped with the blanks inside kept, and a number that does not
    // convert falls back to its default.
    writePlcText("[connection]\r\n"
                 "username=  fotos  \r\n"
                 "HOSTNAME=\" ftp.example \"\r\n"
                 "BasePath='/www'\r\n"
                 "BaseSite=http://a.example/?x=1\r\n"
                 "[imagem]\r\n"
                 "MaxImagem=abc\r\n"
                 "MaxImagemH=0x1F4\r\n"
                 "MaxThumb=$1F4\r\n"
                 "maxthumbh= -5 \r\n");
    const Settings s = load();
    EXPECT_EQ(s.Config.Username, "fotos");
    EXPECT_EQ(s.Config.Hostname, " ftp.example ");
    EXPECT_EQ(s.Config.BasePath, "/www");
    EXPECT_EQ(s.Config.BaseSite, "http://a.example/?x=1");
    EXPECT_EQ(s.ImageLimits.MaxImagem, 500);
    EXPECT_EQ(s.ImageLimits.MaxImagemH, 500);
    EXPECT_EQ(s.ImageLimits.MaxThumb, 500);
    // " -5 " is trimmed and read as -5; no range check applies on load.
    EXPECT_EQ(s.ImageLimits.MaxThumbH, -5);
    EXPECT_TRUE(ui.shown.empty());
}

// The plain file wins over the packed one. It is packed as it stands, LF line ends included, and
// then deleted.
TEST_F(SettingsTest, AnIniFoundAtLoadBecomesTheSettings) {
    writePlcText("[Connection]\r\nUsername=old\r\n");
    dir.write("Pelicarta.ini", "[Connection]\nUsername=new\n[Config]\nGaleria=/g.php\n");
    EXPECT_EQ(load().Config.Username, "new");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_EQ(plcText(), "[Connection]\nUsername=new\n[Config]\nGaleria=/g.php\n");
    EXPECT_EQ(file.readSitePaths().Galeria, "/g.php");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_GE(ui.busyCalls, 4) << "busy pointer set and restored by each unpack and pack";
    EXPECT_EQ(ui.busyDepth, 0);
}

// A settings file placed by hand never reaches "Pelicarta.plc" with its
// password in plain; every other line goes in as it was.
TEST_F(SettingsTest, APlainPasswordInAnIniIsProtectedAsItIsTakenIn) {
    // Only the Connection password is protected; the Password key in [Minha] stays as written.
    const std::string head = "; posto a mao\r\n[Connection]\r\nUsername=fotos\r\nPassword=";
    const std::string tail = "\r\nHostname=h\r\n[Minha]\r\nPassword=fica\r\nx = y \r\n";
    dir.write("Pelicarta.ini", head + " 'antiga 123' " + tail);
    // readSitePaths also unpacks, so it takes the plain file in; Galeria is empty because there is
    // no Config section.
    EXPECT_EQ(file.readSitePaths().Galeria, "") << "any unpack takes the file in";
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    const std::string text = plcText();
    const std::string stored = storedPassword(text);
    EXPECT_EQ(text.find("antiga"), std::string::npos);
    EXPECT_TRUE(secrets.isProtected(stored));
    EXPECT_EQ(text, head + stored + tail);
    // The value was trimmed and unquoted before it was protected, so it loads back as "antiga
    // 123".
    EXPECT_EQ(load().Config.Password, "antiga 123");
    EXPECT_TRUE(ui.shown.empty());

    // Already protected, or empty: taken in byte for byte.
    for (const std::string& value : {stored, std::string()}) {
        // A value already protected is not protected again, and an empty one stays empty, so the
        // file goes in unchanged.
        dir.write("Pelicarta.ini", head + value + "\nHostname=h\n");
        file.readSitePaths();
        EXPECT_EQ(plcText(), head + value + "\nHostname=h\n");
    }
}

TEST_F(SettingsTest, FirstSaveWritesConnectionThenImagemProtectedAndPacked) {
    const Settings saved = sample();
    file.SaveConfig(saved);
    EXPECT_TRUE(ui.shown.empty()) << "no message for a first save";
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_FALSE(dir.exists("Pelicarta.plc.new"));
    const std::string plc = dir.read("Pelicarta.plc");
    EXPECT_EQ(plc.substr(0, 2), "\x78\xDA");
    const std::string text = plcText();
    const std::string password = secrets.protect(saved.Config.Password);
    EXPECT_EQ(text.find(saved.Config.Password), std::string::npos);
    EXPECT_EQ(plc.find(saved.Config.Password), std::string::npos);
    // A protected value starts with kPrefix; the rest of the line varies, so it is skipped and
    // only the text around it is compared.
    const std::size_t at = text.find("Password=" + std::string(SodiumSecretProtector::kPrefix));
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find("\r\n", at);
    EXPECT_EQ(text.substr(0, at), "[Connection]\r\nUsername=fotos\r\n");
    // A first save writes Connection and then Imagem, keys in the order Username, Password,
    // Hostname, BasePath, BaseSite, then the four limits.
    EXPECT_EQ(text.substr(end),
              "\r\nHostname=ftp.example.com.br\r\nBasePath=/public_html/galerias\r\n"
              "BaseSite=http://example.com.br/\r\n"
              "[Imagem]\r\nMaxImagem=800\r\nMaxImagemH=600\r\nMaxThumb=120\r\nMaxThumbH=90\r\n");
    expectSameSettings(load(), saved);

    // The site paths land as a new Config section after everything already there.
    file.saveSitePaths({"/lista.php", "/insere.php?g=", "&f=", "thumbs"});
    const std::string withPaths = plcText();
    EXPECT_EQ(withPaths.substr(0, text.size()), text);
    EXPECT_EQ(
        withPaths.substr(text.size()),
        "[Config]\r\nGaleria=/lista.php\r\nInsere=/insere.php?g=\r\nFoto=&f=\r\nThumb=thumbs\r\n");
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(SettingsTest, SaveKeepsHandWrittenSectionsAndKeyPlaces) {
    const std::string before = "; Pelicarta\r\n"
                               "[Config]\r\n"
                               "Galeria=/lista.php\r\n"
                               "Thumb = thumbs\r\n"
                               "\r\n"
                               "[Imagem]\r\n"
                               "MaxThumbH=80\r\n"
                               "MaxImagem=1\r\n"
                               "[Minha]\r\n"
                               "chave=valor \"como estava\"\r\n"
                               "[connection]\r\n"
                               "hostname=old\r\n"
                               "; quem envia\r\n"
                               "USERNAME=old\r\n";
    writePlcText(before);
    Settings s = sample();
    // Even an empty password is written in protected form, so the line begins with kPrefix.
    s.Config.Password = "";
    file.SaveConfig(s);
    const std::string after = plcText();
    const std::string protectedEmpty = "Password=" + std::string(SodiumSecretProtector::kPrefix);
    const std::size_t at = after.find(protectedEmpty);
    ASSERT_NE(at, std::string::npos);
    const std::string expectedHead = "; Pelicarta\r\n"
                                     "[Config]\r\n"
                                     "Galeria=/lista.php\r\n"
                                     "Thumb = thumbs\r\n"
                                     "\r\n"
                                     "[Imagem]\r\n"
                                     "MaxThumbH=90\r\n"
                                     "MaxImagem=800\r\n"
                                     "MaxImagemH=600\r\n"
                                     "MaxThumb=120\r\n"
                                     "[Minha]\r\n"
                                     "chave=valor \"como estava\"\r\n"
                                     "[connection]\r\n"
                                     "hostname=ftp.example.com.br\r\n"
                                     "; quem envia\r\n"
                                     "USERNAME=fotos\r\n";
    // Keys already present are rewritten in place, keeping the case of their names; missing Imagem
    // keys are added at the end of that section, before [Minha].
    EXPECT_EQ(after.substr(0, at), expectedHead);
    // Password, BasePath and BaseSite were missing from connection, so they follow its last line,
    // USERNAME.
    EXPECT_EQ(after.substr(after.find("\r\n", at)),
              "\r\nBasePath=/public_html/galerias\r\nBaseSite=http://example.com.br/\r\n");
    expectSameSettings(load(), s);
    EXPECT_EQ(file.readSitePaths().Thumb, "thumbs");
}

// The text with the lines of `keys` ("Section/Key", any case) taken out:
// what a save that writes those keys must leave byte for byte.
std::string withoutKeys(const std::string& text, const std::vector<std::string>& keys) {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    auto trim = [](std::string t) {
        const auto first = t.find_first_not_of(" \t");
        const auto last = t.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
    };
    std::string out;
    std::string section;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // Each line keeps its own terminator, LF or CRLF, so kept lines join back byte for byte.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        const std::string bare = trim(line.substr(0, line.find_first_of("\r\n")));
        if (!bare.empty() && bare.front() == '[') {
            // A section header sets the current section, lower-cased, from the text up to ']'.
            section = lower(bare.substr(1, bare.find(']') - 1));
        } else if (const auto eq = bare.find('='); eq != std::string::npos) {
            // A key line becomes "section/key" in lower case; a key before any section header gets
            // "/key".
            const std::string name = section + "/" + lower(trim(bare.substr(0, eq)));
            if (std::any_of(keys.begin(), keys.end(),
                            [&](const std::string& k) { return lower(k) == name; }))
                continue;
        }
        // Comments, blank lines and every other key are kept with all their bytes.
        out += line;
    }
    return out;
}

// Each save writes its own keys only: every other line of the file, in every
// section, keeps its bytes (a prefix in plain and lines that end in LF alone
// included).
TEST_F(SettingsTest, EachSaveTouchesOnlyItsOwnKeys) {
    // The text mixes CRLF and LF ends, holds keys that no save knows inside known sections, has a
    // plain password and prefix, and ends without a terminator.
    const std::string before = "; Pelicarta\r\n"
                               "[Connection]\r\n"
                               "Username=antigo\r\n"
                               "Password=antiga\r\n"
                               "Outra=fica\n"
                               "Hostname = h.example \r\n"
                               "[Acesso]\r\n"
                               "Prefixo=QX\r\n"
                               "[Config]\n"
                               "Galeria=/g.php\n"
                               "Thumb=thumbs\n"
                               "[Imagem]\r\n"
                               "MaxImagem=$1F4\r\n"
                               "[Conexao]\r\n"
                               "PastaMiniaturas=0\r\n"
                               "Futura=1\r\n"
                               "[Minha]\r\n"
                               "chave = 'valor'\r\n"
                               "; fim";
    const std::vector<std::string> connection{
        "Connection/Username", "Connection/Password", "Connection/Hostname",
        "Connection/BasePath", "Connection/BaseSite", "Imagem/MaxImagem",
        "Imagem/MaxImagemH",   "Imagem/MaxThumb",     "Imagem/MaxThumbH"};
    const std::vector<std::string> sitePaths{"Config/Galeria", "Config/Insere", "Config/Foto",
                                             "Config/Thumb"};
    const std::vector<std::string> conexao{"Conexao/PastaMiniaturas", "Conexao/Seguranca",
                                           "Conexao/Modo", "Conexao/Simultaneos",
                                           "Conexao/Confiaveis"};
    TConexao options;
    options.PastaMiniaturas = ThumbFolderLayout::Subfolder;
    options.Modo = DataConnectionMode::Passive;
    options.Simultaneos = 3;
    struct Save {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> keys;
    };
    const Save saves[] = {
        {"server settings", [&] { file.SaveConfig(sample()); }, connection},
        {"site paths",
         [&] {
             file.saveSitePaths({"/x.php", "/i", "/f", "mini"});
         },
         sitePaths},
        {"connection options", [&] { file.saveConexao(options); }, conexao},
        {"access prefix", [&] { file.writeAccessPrefix("ZZ"); }, {"Acesso/Prefixo"}},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.what);
        writePlcText(before);
        save.run();
        const std::string after = plcText();
        EXPECT_NE(after, before) << "the save wrote its keys";
        // With the save's own keys taken out of both texts, what is left must match exactly.
        EXPECT_EQ(withoutKeys(after, save.keys), withoutKeys(before, save.keys));
        EXPECT_TRUE(ui.shown.empty());
    }
}

TEST_F(SettingsTest, BlanksAroundValuesDoNotSurviveASaveAndLoad) {
    Settings s = sample();
    s.Config.Hostname = "  ftp.example  ";
    s.Config.Password = " p ";
    file.SaveConfig(s);
    const Settings back = load();
    // Blanks around a plain value are lost on load.
    EXPECT_EQ(back.Config.Hostname, "ftp.example");
    // A protected password comes back whole, blanks included.
    EXPECT_EQ(back.Config.Password, " p ") << "the protected form keeps the password whole";
    // Site paths are trimmed the same way, a leading tab included.
    file.saveSitePaths({" /g.php ", "", "", "\tthumbs"});
    const TSitePaths paths = file.readSitePaths();
    EXPECT_EQ(paths.Galeria, "/g.php");
    EXPECT_EQ(paths.Thumb, "thumbs");
}

// The server settings' save protects its own password and leaves the access
// section alone, a prefix written there in plain included.
TEST_F(SettingsTest, APlainPasswordLoadsAndTheNextSaveProtectsIt) {
    writePlcText(
        "[Connection]\r\nUsername=fotos\r\nPassword=antiga123\r\n[Acesso]\r\nPrefixo=QX\r\n");
    Settings s = load();
    EXPECT_EQ(s.Config.Password, "antiga123");
    EXPECT_EQ(file.readAccessPrefix(), "QX");
    file.SaveConfig(s);
    const std::string text = plcText();
    EXPECT_EQ(text.find("antiga123"), std::string::npos);
    // The prefix written in plain stays plain after a server save.
    EXPECT_NE(text.find("[Acesso]\r\nPrefixo=QX\r\n"), std::string::npos);
    EXPECT_EQ(load().Config.Password, "antiga123");
    EXPECT_EQ(file.readAccessPrefix(), "QX");
}

// A prefix set by hand in a plain file is protected as the file is taken in,
// as the password is.
TEST_F(SettingsTest, APlainPrefixInAnIniIsProtectedAsItIsTakenIn) {
    dir.write("Pelicarta.ini", "[Acesso]\r\nPrefixo=QX\r\n[Minha]\r\nPrefixo=fica\r\n");
    file.readSitePaths();
    const std::string text = plcText();
    // The prefix under [Acesso] is protected; the same key in [Minha] stays as written.
    EXPECT_EQ(text.find("Prefixo=QX"), std::string::npos);
    EXPECT_EQ(text.rfind("[Acesso]\r\nPrefixo=" + std::string(SodiumSecretProtector::kPrefix), 0),
              0u);
    EXPECT_NE(text.find("[Minha]\r\nPrefixo=fica\r\n"), std::string::npos);
    EXPECT_EQ(file.readAccessPrefix(), "QX");
}

TEST_F(SettingsTest, AccessPrefixIsEmptyUntilWrittenThenStoredProtected) {
    // No settings file yet: the prefix reads as empty, with no message and no plain file made.
    EXPECT_EQ(file.readAccessPrefix(), "");
    EXPECT_TRUE(ui.shown.empty()) << "read quietly, for the gate";
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    file.SaveConfig(sample());
    EXPECT_EQ(file.readAccessPrefix(), "");
    file.writeAccessPrefix("PL");
    EXPECT_EQ(file.readAccessPrefix(), "PL");
    // The prefix is stored protected, so "=PL" never appears in the text.
    EXPECT_EQ(plcText().find("=PL"), std::string::npos);
    file.SaveConfig(sample());
    // A later server save leaves the prefix in place.
    EXPECT_EQ(file.readAccessPrefix(), "PL");
    expectSameSettings(load(), sample());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

TEST_F(SettingsTest, AProtectedValueThatCannotBeOpenedReadsAsEmpty) {
    // A value that starts with kPrefix but cannot be opened reads as empty and shows
    // kStoredPasswordUnreadable.
    writePlcText(std::string("[Connection]\r\nUsername=fotos\r\nPassword=") +
                 SodiumSecretProtector::kPrefix + "AAPPck16TLBwOh98\r\n");
    const Settings s = load();
    EXPECT_EQ(s.Config.Username, "fotos");
    EXPECT_EQ(s.Config.Password, "");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kStoredPasswordUnreadable});
}

// The key of the stored password gone or spoilt: the user is told once, a save
// keeps the stored text until a new password is typed, no key is made over one
// that exists, and putting the key back brings the password back.
TEST_F(SettingsTest, AStoredPasswordWhoseKeyIsLostIsKeptUntilANewOneIsTyped) {
    // The key file lives in the config folder under "pelicarta/secret.key".
    const std::string keyFolder = config.file("pelicarta");
    const std::string keyFile = keyFolder + "/secret.key";
    auto removeKey = [&] { std::filesystem::remove_all(keyFile); };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool newPasswordStored;  // whether a typed password can be protected
    };
    // A missing key or another 32-byte key still lets a typed password be protected. A key of the
    // wrong size, a folder or a link refuses.
    const Case cases[] = {
        {"key file missing", removeKey, true},
        {"another key",
         [&] {
             removeKey();
             writeFile(keyFile, std::string(32, 'k'));
         },
         true},
        {"key file of the wrong size",
         [&] {
             removeKey();
             writeFile(keyFile, std::string(31, 'k'));
         },
         false},
        {"a folder in place of the key file",
         [&] {
             removeKey();
             ::mkdir(keyFile.c_str(), 0700);
         },
         false},
        {"key file is a link",
         [&] {
             writeFile(config.file("copy.key"), readFile(keyFile));
             removeKey();
             ::symlink(config.file("copy.key").c_str(), keyFile.c_str());
         },
         false},
    };
    const Settings saved = sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no key folder and no settings file, so the first save makes a new
        // key.
        std::filesystem::remove_all(keyFolder);
        ::unlink(dir.file("Pelicarta.plc").c_str());
        {
            SodiumSecretProtector first;
            SettingsFile(dir.path(), ui, first).SaveConfig(saved);
        }
        const std::string key = readFile(keyFile);
        const std::string storedBefore = storedPassword(plcText());
        ASSERT_FALSE(storedBefore.empty());
        c.spoil();
        // Describes the key as it stands: "missing", the bytes of a regular file, or the mode of
        // anything else, so a later call shows whether a key was made in its place.
        auto spoiltKey = [&] {
            struct stat st {};
            // lstat reports a link as the link itself, not as the file it points to.
            return ::lstat(keyFile.c_str(), &st) != 0 ? std::string("missing")
                   : S_ISREG(st.st_mode)              ? readFile(keyFile)
                                                      : std::to_string(st.st_mode);
        };
        const std::string spoilt = spoiltKey();

        // Load and save again without typing a password.
        ui.shown.clear();
        SodiumSecretProtector keyLost;
        SettingsFile lost(dir.path(), ui, keyLost);
        Settings s;
        lost.LoadConfig(s);
        EXPECT_EQ(s.Config.Password, "");
        EXPECT_EQ(s.Config.Username, saved.Config.Username);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{kStoredPasswordUnreadable});
        s.Config.Hostname = "ftp.outro.example";
        lost.SaveConfig(s);
        // The save does not show the message a second time.
        EXPECT_EQ(ui.texts(), std::vector<std::string>{kStoredPasswordUnreadable}) << "told once";
        // With no password typed, the stored protected text is written back unchanged.
        EXPECT_EQ(storedPassword(plcText()), storedBefore);
        EXPECT_EQ(spoiltKey(), spoilt) << "no key made in its place";

        // The key put back: the password is there again.
        removeKey();
        // The original key bytes, back with mode 0600, give the password back, along with the
        // hostname saved while the key was lost.
        writeFile(keyFile, key);
        ::chmod(keyFile.c_str(), 0600);
        {
            SodiumSecretProtector back;
            Settings again;
            SettingsFile(dir.path(), ui, back).LoadConfig(again);
            EXPECT_EQ(again.Config.Password, saved.Config.Password);
            EXPECT_EQ(again.Config.Hostname, "ftp.outro.example");
        }

        // Spoilt again, and a new password typed.
        c.spoil();
        // The key is spoilt once more before a new password is typed.
        ui.shown.clear();
        SodiumSecretProtector typing;
        SettingsFile typed(dir.path(), ui, typing);
        typed.LoadConfig(s);
        s.Config.Password = "nova senha";
        const std::string plcBefore = dir.read("Pelicarta.plc");
        if (c.newPasswordStored) {
            typed.SaveConfig(s);
            Settings back;
            typed.LoadConfig(back);
            EXPECT_EQ(back.Config.Password, "nova senha");
            EXPECT_EQ(ui.texts(), std::vector<std::string>{kStoredPasswordUnreadable});
        } else {
            // The new password cannot be protected: the save aborts with a kSecretKeyFailed error
            // box and writes nothing.
            EXPECT_THROW(typed.SaveConfig(s), Abort);
            EXPECT_EQ(ui.texts(),
                      (std::vector<std::string>{kStoredPasswordUnreadable, kSecretKeyFailed}));
            EXPECT_EQ(ui.shown.back().caption, kSettingsWriteFailedCaption);
            EXPECT_EQ(ui.shown.back().icon, MsgIcon::Error);
            EXPECT_TRUE(dir.read("Pelicarta.plc") == plcBefore) << "nothing written";
            EXPECT_FALSE(dir.exists("Pelicarta.ini"));
            EXPECT_EQ(spoiltKey(), spoilt) << "no key made in its place";
        }
        EXPECT_EQ(ui.busyDepth, 0);
    }
}

TEST_F(SettingsTest, SiteSaveWithoutSettingsFileMakesAConfigOnlyFile) {
    bool hidden = false;
    // With no settings file the save shows the load message, runs its hook, and writes a file
    // holding only the Config section.
    file.saveSitePaths({"/g", "/i", "/f", "t"}, [&] { hidden = true; });
    EXPECT_TRUE(hidden);
    EXPECT_EQ(ui.texts(), kLoadMessage);
    EXPECT_EQ(plcText(), "[Config]\r\nGaleria=/g\r\nInsere=/i\r\nFoto=/f\r\nThumb=t\r\n");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

}  // namespace
}  // namespace pelicarta::test
