// The `Conexao` section: how PastaMiniaturas reads, that only its own save
// writes it, and that the rest of the file keeps its form around it.
#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "tests/unit/settings/settings_fixture.h"

namespace pelicarta::test {
namespace {

using L = ThumbFolderLayout;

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
        ui.shown.clear();
        const Settings s = load();
        EXPECT_EQ(s.Conexao.PastaMiniaturas, c.expected);
        EXPECT_EQ(s.Config.Username, "fotos");
        EXPECT_TRUE(ui.shown.empty());
    }
}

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
    EXPECT_NE(after.find("[Conexao]\r\nPastaMiniaturas=1\r\n"), std::string::npos);
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Subfolder);
}

TEST_F(SettingsTest, TheConnectionOptionsSaveAddsItsSectionAtTheEndAndKeepsEverythingElse) {
    const std::string before =
        "; Pelicarta\r\n"
        "[Connection]\r\n"
        "Username=fotos\r\n"
        "[Imagem]\r\n"
        "MaxImagem=800\r\n"
        "[Config]\r\n"
        "Thumb = thumbs\r\n"
        "[Minha]\r\n"
        "chave=valor\r\n";
    writePlcText(before);
    file.SaveConexao({L::Subfolder});
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
    EXPECT_EQ(dir.read("Pelicarta.plc").substr(0, 2), "\x78\xDA");
    EXPECT_EQ(plcText(), before + "[Conexao]\r\nPastaMiniaturas=1\r\n");
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Subfolder);

    // Back to 0: written in place; the other saves leave the section where it is.
    file.SaveConexao({L::Backslash});
    EXPECT_EQ(plcText(), before + "[Conexao]\r\nPastaMiniaturas=0\r\n");
    EXPECT_EQ(load().Conexao.PastaMiniaturas, L::Backslash);
    file.SaveConexao({L::Subfolder});
    Settings s = load();
    file.SaveConfig(s);
    file.SaveSitePaths({"/g", "/i", "/f", "mini"});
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
    EXPECT_EQ(file.ReadSitePaths().Thumb, "mini");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(SettingsTest, AJunkValueIsReplacedWhereItStands) {
    writePlcText("[Conexao]\r\nPastaMiniaturas=talvez\r\nOutra=x\r\n[Config]\r\nThumb=t\r\n");
    file.SaveConexao({L::Subfolder});
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=1\r\nOutra=x\r\n[Config]\r\nThumb=t\r\n");
}

TEST_F(SettingsTest, AConnectionOptionsSaveWithoutASettingsFileStartsFromEmptyText) {
    file.SaveConexao({L::Subfolder});
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(plcText(), "[Conexao]\r\nPastaMiniaturas=1\r\n");
    EXPECT_FALSE(dir.exists("Pelicarta.ini"));
}

}  // namespace
}  // namespace pelicarta::test
