// The `Conexao` section: how PastaMiniaturas reads, that only its own save
// writes it, and that the rest of the file keeps its form around it.
#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta::test {
namespace {

using L = ThumbFolderLayout;

// Every case writes a [Connection] section before the case's text, so each load also checks that
// Username still reads as fotos and that nothing is shown to the user. Only a value that reads as
// the integer 1 gives Subfolder: blanks and quotes are stripped and $1 counts as hex, while 2, -1,
// 1x, junk and empty fall back to Backslash.
TEST_F(SettingsTest, PastaMiniaturasIsOneOnlyForTheValueOne) {
    struct Case {
        const char* what;
        std::string section;  // appended after a [Connection] section
        L expected;
    };
    const Case cases[] = {
        {"no section", "", L::Backslash},
        {"section without the key", "[Conexao]\r\nOutra=1\r\n", L::Backslash},
        {"0", "[Conexao]\r\nPastaMiniaturas=0\r\n", L::Backslash},
        {"1", "[Conexao]\r\nPastaMiniaturas=1\r\n", L::Subfolder},
        {"names in another case", "[conexao]\r\npastaminiaturas=1\r\n", L::Subfolder},
        {"blanks and quotes", "[Conexao]\r\nPastaMiniaturas= '1' \r\n", L::Subfolder},
        {"hexadecimal", "[Conexao]\r\nPastaMiniaturas=$1\r\n", L::Subfolder},
        {"2", "[Conexao]\r\nPastaMiniaturas=2\r\n", L::Backslash},
        {"-1", "[Conexao]\r\nPastaMiniaturas=-1\r\n", L::Backslash},
        {"junk", "[Conexao]\r\nPastaMiniaturas=sim\r\n", L::Backslash},
        {"1 and junk", "[Conexao]\r\nPastaMiniaturas=1x\r\n", L::Backslash},
        {"empty", "[Conexao]\r\nPastaMiniaturas=\r\n", L::Backslash},
        {"in another section", "[Config]\r\nPastaMiniaturas=1\r\n", L::Backslash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlcText("[Connection]\r\nUsername=fotos\r\n" + c.section);
        // Cleared before each load, so the emptiness check at the end of the loop covers only this
        // case.
        ui.shown.clear();
        const Settings s = load();
        EXPECT_EQ(s.Conexao.PastaMiniaturas, c.expected);
        EXPECT_EQ(s.Config.Username, "fotos");
        EXPECT_TRUE(ui.shown.empty());
    }
}

// SaveConfig must not add a Conexao section even when the record holds Subfolder, so the load
// falls back to Backslash.
TEST_F(SettingsTest, TheServerSettingsSaveNeverWritesTheConnectionOptions) {
    Settings s = sample();
    s.Conexao.PastaMiniaturas = L::Subfolder;
    file.SaveConfig(s);
    EXPECT_EQ(plcText().find("Conexao"), std::string::npos);
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Backslash);

    // A section already there stays as it stands, whatever the record holds.
    const std::string before = "[Connection]\r\nUsername=a\r\n[Conexao]\r\nPastaMiniaturas=1\r\n";
    writePlcText(before);
    s.Conexao.PastaMiniaturas = L::Backslash;
    file.SaveConfig(s);
    const std::string after = plcText();
    // The Conexao lines are checked with find, since the rest of the text is SaveConfig's to
    // change.
    EXPECT_NE(after.find("[Conexao]\r\nPastaMiniaturas=1\r\n"), std::string::npos);
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Subfolder);
}

// The starting text has a comment line, blanks around = in Thumb and an unknown [Minha] section,
// and saveConexao must append its section after all of it without changing a byte of it.
TEST_F(SettingsTest, TheConnectionOptionsSaveAddsItsSectionAtTheEndAndKeepsEverythingElse) {
    const std::string before = "; Pelicarta\r\n"
                               "[Connection]\r\n"
                               "Username=fotos\r\n"
                               "[Imagem]\r\n"
                               "MaxImagem=800\r\n"
                               "[Config]\r\n"
                               "Thumb = thumbs\r\n"
                               "[Minha]\r\n"
                               "chave=valor\r\n";
    writePlcText(before);
    file.saveConexao({L::Subfolder});
    EXPECT_TRUE(ui.shown.empty());
    // The save writes only Pelicarta.plc and never a plain Pelicarta.ini, and the written bytes
    // start with 78 DA, a zlib header.
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_EQ(dir.read("Pelicarta.plc").substr(0, 2), "\x78\xDA");
    EXPECT_EQ(plcText(), before + "[Conexao]\r\nPastaMiniaturas=1\r\n");
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Subfolder);

    // Back to 0: written in place; the other saves leave the section where it is.
    file.saveConexao({L::Backslash});
    // Saving Backslash rewrites the existing line as 0 in place instead of dropping the key.
    EXPECT_EQ(plcText(), before + "[Conexao]\r\nPastaMiniaturas=0\r\n");
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Backslash);
    // Sets 1 again and then runs the two other saves; afterwards the Conexao section must still
    // end the text and the original order of the sections must hold.
    file.saveConexao({L::Subfolder});
    Settings s = load();
    file.SaveConfig(s);
    file.saveSitePaths({"/g", "/i", "/f", "mini"});
    const std::string text = plcText();
    const std::string section = "[Conexao]\r\nPastaMiniaturas=1\r\n";
    ASSERT_GE(text.size(), section.size());
    EXPECT_EQ(text.substr(text.size() - section.size()), section) << text;
    EXPECT_LT(text.find("[Connection]"), text.find("[Imagem]"));
    EXPECT_LT(text.find("[Imagem]"), text.find("[Config]"));
    EXPECT_LT(text.find("[Minha]"), text.find("[Conexao]"));
    const Settings back = load();
    EXPECT_EQ(back.Conexao.PastaMiniaturas, L::Subfolder);
    EXPECT_EQ(back.Config.Username, "fotos");
    // Username from the first section and Thumb from saveSitePaths both read back, so none of the
    // three saves lost the keys of the others.
    EXPECT_EQ(file.readSitePaths().Thumb, "mini");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ui.busyDepth, 0);
}

// An unreadable value is overwritten on its own line, and Outra and the next section keep their
// place and bytes.
TEST_F(SettingsTest, AJunkValueIsReplacedWhereItStands) {
    writePlcText("[Conexao]\r\nPastaMiniaturas=talvez\r\nOutra=x\r\n[Config]\r\nThumb=t\r\n");
    file.saveConexao({L::Subfolder});
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=1\r\nOutra=x\r\n[Config]\r\nThumb=t\r\n");
}

// With no settings file, the section is built from empty text and only the .plc is written.
TEST_F(SettingsTest, AConnectionOptionsSaveWithoutASettingsFileStartsFromEmptyText) {
    file.saveConexao({L::Subfolder});
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=1\r\n");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

using S = ConnectionSecurity;
using M = DataConnectionMode;

// 32 upper-case hex pairs joined by colons; every accepted form of a fingerprint below must come
// back in exactly this form.
const std::string kFp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
                        "AB:CD:EF:01:23:45:67:89";

// Seguranca keeps any integer it reads, 2 and -1 included, while Modo gives Passive only for the
// value 1, as PastaMiniaturas does. Missing, junk, empty or misplaced values give None and Active,
// and names match in any case.
TEST_F(SettingsTest, SegurancaKeepsItsNumberAndModoIsOneOnlyForTheValueOne) {
    struct Case {
        const char* what;
        std::string section;
        S security;
        M mode;
    };
    const Case cases[] = {
        {"no section", "", S::None, M::Active},
        {"section without the keys", "[Conexao]\r\nPastaMiniaturas=1\r\n", S::None, M::Active},
        {"both 1", "[Conexao]\r\nSeguranca=1\r\nModo=1\r\n", S::ExplicitFtps, M::Passive},
        {"both 0", "[Conexao]\r\nSeguranca=0\r\nModo=0\r\n", S::None, M::Active},
        {"only Seguranca", "[Conexao]\r\nSeguranca=1\r\n", S::ExplicitFtps, M::Active},
        {"only Modo", "[Conexao]\r\nModo=1\r\n", S::None, M::Passive},
        {"names in another case", "[conexao]\r\nseguranca=1\r\nMODO=1\r\n", S::ExplicitFtps,
         M::Passive},
        {"hexadecimal", "[Conexao]\r\nSeguranca=0x1\r\nModo=$1\r\n", S::ExplicitFtps, M::Passive},
        // A security it does not know is kept, and refused at the connection
        // (never taken for plain FTP).
        {"2", "[Conexao]\r\nSeguranca=2\r\nModo=2\r\n", S{2}, M::Active},
        {"-1", "[Conexao]\r\nSeguranca=-1\r\nModo=-1\r\n", S{-1}, M::Active},
        {"junk", "[Conexao]\r\nSeguranca=sim\r\nModo=passivo\r\n", S::None, M::Active},
        {"empty", "[Conexao]\r\nSeguranca=\r\nModo=\r\n", S::None, M::Active},
        {"in another section", "[Config]\r\nSeguranca=1\r\nModo=1\r\n", S::None, M::Active},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlcText("[Connection]\r\nUsername=fotos\r\n" + c.section);
        ui.shown.clear();
        const Settings s = load();
        EXPECT_EQ(s.Conexao.Seguranca, c.security);
        EXPECT_EQ(s.Conexao.Modo, c.mode);
        EXPECT_EQ(s.Config.Username, "fotos");
        EXPECT_TRUE(ui.shown.empty());
    }
}

// Confiaveis is one line of host=fingerprint pairs separated by blanks. Hosts are lower-cased, and
// fingerprints given in either case, with or without colons, come back in kFp's form. A pair with
// no host, no = or a value that is not a full fingerprint is dropped, and the other pairs stay.
TEST_F(SettingsTest, TrustedFingerprintsReadByHostAndSkipWhatDoesNotRead) {
    const std::string lower = "ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:"
                              "67:89:ab:cd:ef:01:23:45:67:89";
    // The same 64 hex digits as kFp, without colons.
    const std::string bare = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    struct Case {
        const char* what;
        std::string value;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"one", "ftp.exemplo.com.br=" + kFp, {{"ftp.exemplo.com.br", kFp}}},
        {"two, any case, with or without colons",
         "FTP.A.com=" + lower + "  b.net=" + bare,
         {{"ftp.a.com", kFp}, {"b.net", kFp}}},
        {"not a fingerprint", "a.com=123 b.com=" + kFp, {{"b.com", kFp}}},
        {"no host", "=" + kFp, {}},
        {"no equals sign", "a.com", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlcText("[Conexao]\r\nConfiaveis=" + c.value + "\r\n");
        EXPECT_EQ(load().Conexao.Confiaveis, c.expected);
    }
}

TEST_F(SettingsTest, TheNewKeysAreWrittenOnlyOnceSetAndThenKeptInPlace) {
    // Options never changed: the section keeps the form it had before them.
    file.saveConexao({L::Subfolder});
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=1\r\n");

    TConexao c;
    c.Seguranca = S::ExplicitFtps;
    c.Modo = M::Passive;
    c.Confiaveis["ftp.exemplo.com.br"] = kFp;
    // Non-default values add the three keys after PastaMiniaturas, in the order Seguranca, Modo,
    // Confiaveis; PastaMiniaturas becomes 0 because a fresh TConexao holds Backslash.
    file.saveConexao(c);
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=0\r\nSeguranca=1\r\nModo=1\r\nConfiaveis="
                         "ftp.exemplo.com.br=" +
                             kFp + "\r\n");
    const Settings back = load();
    EXPECT_EQ(back.Conexao.Seguranca, S::ExplicitFtps);
    EXPECT_EQ(back.Conexao.Modo, M::Passive);
    EXPECT_EQ(back.Conexao.Confiaveis, c.Confiaveis);

    // Back to the defaults: the keys stay, with the default values.
    file.saveConexao(TConexao{});
    EXPECT_EQ(plcText(),
              "[Conexao]\r\nPastaMiniaturas=0\r\nSeguranca=0\r\nModo=0\r\nConfiaveis=\r\n");
    const Settings again = load();
    EXPECT_EQ(again.Conexao.Seguranca, S::None);
    EXPECT_EQ(again.Conexao.Modo, M::Active);
    EXPECT_TRUE(again.Conexao.Confiaveis.empty());

    // The server settings' save leaves them alone.
    Settings s = sample();
    // Even with the non-default c in the record, SaveConfig leaves the file's Seguranca=0 as it
    // is.
    s.Conexao = c;
    file.SaveConfig(s);
    EXPECT_EQ(load().Conexao.Seguranca, S::None);
}

// saveConexao drops, without throwing, each pair that the reader would not give back: a host with
// a blank or an = in it, and a fingerprint that is too short. Only ok.net survives.
TEST_F(SettingsTest, AHostNameThatCouldNotBeReadBackIsNotStored) {
    TConexao c;
    c.Confiaveis["a b"] = kFp;
    c.Confiaveis["x=y"] = kFp;
    c.Confiaveis["ok.net"] = kFp;
    c.Confiaveis["bad.fp"] = "12:34";
    file.saveConexao(c);
    EXPECT_EQ(load().Conexao.Confiaveis, (std::map<std::string, std::string>{{"ok.net", kFp}}));
}

}  // namespace
}  // namespace pelicarta::test

namespace pelicarta::test {
namespace {

// Simultaneos is kept only from 1 to 4; 0, 5, -2, junk, empty or a key in another section gives 1.
// Names in any case and 0x hex are read as for the other keys, so 0x3 gives 3.
TEST_F(SettingsTest, SimultaneosReadsOneToFourAndOneForAnythingElse) {
    struct Case {
        const char* what;
        std::string section;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"no section", "", 1},
        {"section without the key", "[Conexao]\r\nModo=1\r\n", 1},
        {"1", "[Conexao]\r\nSimultaneos=1\r\n", 1},
        {"2", "[Conexao]\r\nSimultaneos=2\r\n", 2},
        {"4", "[Conexao]\r\nSimultaneos=4\r\n", 4},
        {"names in another case", "[conexao]\r\nSIMULTANEOS=3\r\n", 3},
        {"hexadecimal", "[Conexao]\r\nSimultaneos=0x3\r\n", 3},
        {"0", "[Conexao]\r\nSimultaneos=0\r\n", 1},
        {"5", "[Conexao]\r\nSimultaneos=5\r\n", 1},
        {"-2", "[Conexao]\r\nSimultaneos=-2\r\n", 1},
        {"junk", "[Conexao]\r\nSimultaneos=quatro\r\n", 1},
        {"empty", "[Conexao]\r\nSimultaneos=\r\n", 1},
        {"in another section", "[Config]\r\nSimultaneos=4\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlcText("[Connection]\r\nUsername=fotos\r\n" + c.section);
        ui.shown.clear();
        const Settings s = load();
        EXPECT_EQ(s.Conexao.Simultaneos, c.expected);
        EXPECT_EQ(s.Config.Username, "fotos");
        EXPECT_TRUE(ui.shown.empty());
    }
}

// TConexao{} writes no Simultaneos key; raised to 3 the key is added after PastaMiniaturas, and
// lowered back to 1 it stays in the same place as Simultaneos=1.
TEST_F(SettingsTest, SimultaneosIsWrittenOnlyOnceRaisedAndThenKeptInPlace) {
    file.saveConexao(TConexao{});
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=0\r\n");

    TConexao c;
    c.Simultaneos = 3;
    file.saveConexao(c);
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=0\r\nSimultaneos=3\r\n");
    EXPECT_EQ(load().Conexao.Simultaneos, 3);

    c.Simultaneos = 1;
    file.saveConexao(c);
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=0\r\nSimultaneos=1\r\n");
    EXPECT_EQ(load().Conexao.Simultaneos, 1);

    // The server settings' save leaves it alone.
    Settings s = sample();
    // SaveConfig with 4 in the record leaves the file's 1 alone.
    s.Conexao.Simultaneos = 4;
    file.SaveConfig(s);
    EXPECT_EQ(load().Conexao.Simultaneos, 1);
}

}  // namespace
}  // namespace pelicarta::test
