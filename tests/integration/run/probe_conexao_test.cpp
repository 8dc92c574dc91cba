// The probe's settings commands and its transfer with PastaMiniaturas: set by
// settings-save, shown by settings-load, used by transfer against a server
// that refuses a backslash in a folder name.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/qt_text.h"
#include "platform/posix/sodium_secret_protector.h"
#include "settings/settings_file.h"
#include "tests/integration/ftp/ftp_test_server.h"
#include "tests/integration/http/scripted_http_server.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/image/image_fixtures.h"

namespace pelicarta::test {
namespace {

namespace fs = std::filesystem;

// The result of one probe run; exitCode stays -1 when the probe hung, crashed or was killed, so it
// can never pass as 0.
struct Ran {
    int exitCode = -1;
    std::string out;
};

// Each test gets three fresh folders: program holds the settings file, keys is the probe's
// XDG_CONFIG_HOME, and work is its TMPDIR.
class ProbeConexaoTest : public testing::Test {
protected:
    // Runs the probe with its key folder and temporary folder inside the test.
    Ran probe(const std::vector<std::string>& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), pathToQString(keys.path()));
        env.insert(QStringLiteral("TMPDIR"), pathToQString(work.path()));
        p.setProcessEnvironment(env);
        QStringList list;
        for (const auto& a : args) list << pathToQString(a);
        p.start(QStringLiteral(PELICARTA_PROBE_PATH), list);
        // Bounded at 60 s; on time-out the probe is killed and waited for, so no child outlives
        // the test, and the default Ran (exit -1, empty output) is returned.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "the probe did not end";
            return {};
        }
        // Only standard output is kept; an abnormal end counts as -1 whatever code Qt reports.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString()};
    }

    // Runs settings-load and returns the value of the name=value line for `name`. A "\n" is put
    // before both the output and the key, so the first line matches too and "XName=" cannot match
    // "Name=". Example: output "Username=fotos\nPastaMiniaturas=1\n" gives "1" for
    // PastaMiniaturas; a last line with no newline is read to the end, and an absent name gives
    // "missing".
    std::string loaded(const std::string& name) {
        const Ran r = probe({"settings-load", program.path()});
        EXPECT_EQ(r.exitCode, 0);
        const std::string key = "\n" + name + "=";
        const std::string out = "\n" + r.out;
        const auto at = out.find(key);
        if (at == std::string::npos) return "missing";
        const auto start = at + key.size();
        return out.substr(start, out.find('\n', start) - start);
    }

    TempDir program;
    TempDir keys;
    TempDir work;
};

TEST_F(ProbeConexaoTest, SettingsSaveSetsTheOptionAloneAndLoadShowsIt) {
    // Before any save there is no settings file, yet the option already reads as its default 0.
    EXPECT_EQ(loaded("PastaMiniaturas"), "0") << "missing file";
    // Other fields saved alone must leave PastaMiniaturas at 0.
    ASSERT_EQ(probe({"settings-save", program.path(), "Username=fotos", "BasePath=/fotos"}).exitCode, 0);
    EXPECT_EQ(loaded("PastaMiniaturas"), "0");
    EXPECT_EQ(probe({"settings-save", program.path(), "PastaMiniaturas=1"}).exitCode, 0);
    EXPECT_EQ(loaded("PastaMiniaturas"), "1");
    EXPECT_EQ(loaded("Username"), "fotos");
    EXPECT_EQ(probe({"settings-save", program.path(), "PastaMiniaturas=0"}).exitCode, 0);
    EXPECT_EQ(loaded("PastaMiniaturas"), "0");

    // Values the program does not know are refused before anything is written.
    const std::string before = program.read("Pelicarta.plc");
    for (const char* bad : {"PastaMiniaturas=2", "PastaMiniaturas=sim", "PastaMiniaturas="}) {
        // Exit code 2 is the refusal of a value.
        EXPECT_EQ(probe({"settings-save", program.path(), bad}).exitCode, 2) << bad;
        EXPECT_EQ(program.read("Pelicarta.plc"), before) << bad;
    }

    // A damaged settings file: the save says so, writes nothing, exits 1.
    program.write("Pelicarta.plc", "not a zlib stream");
    const Ran damaged = probe({"settings-save", program.path(), "PastaMiniaturas=1"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("message=Erro ao salvar"), std::string::npos) << damaged.out;
    EXPECT_EQ(program.read("Pelicarta.plc"), "not a zlib stream");
    // The save must not fall back to writing a separate .ini file.
    EXPECT_FALSE(program.exists("Pelicarta.ini"));
}

TEST_F(ProbeConexaoTest, TransferPutsTheThumbnailInTheSubfolder) {
    TempDir ftpHome;
    TempDir photos;
    // BasePath=/fotos needs this folder to exist in the server's home.
    fs::create_directory(ftpHome.file("fotos"));
    FtpTestServer ftp;
    ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path(), {"--refuse-backslash"});
    // The site answers every registration with 200 and "OK", so only the FTP side can fail.
    ScriptedHttpServer site(R"({"/insere": {"status": 200, "body": "OK"}})");
    ASSERT_EQ(probe({"settings-save", program.path(), "Username=fotografo", "Password=s3nha",
                     "Hostname=" + ftp.hostname(), "BasePath=/fotos", "BaseSite=" + site.base() + "/"})
                  .exitCode,
              0);
    {
        ::setenv("XDG_CONFIG_HOME", keys.path().c_str(), 1);
        FakeUi quiet;
        SodiumSecretProtector secrets;
        // The site paths are written through SettingsFile here; their last entry, thumbs, is the
        // thumbnail folder the checks below look for.
        SettingsFile(program.path(), quiet, secrets).SaveSitePaths({"galerias.txt", "insere?g=", "&f=", "thumbs"});
    }
    writeJpeg(photos.file("a.jpg"), 640, 480);

    // The default layout: the server refuses the thumbnail folder.
    Ran r = probe({"transfer", program.path(), "--gallery", "12", photos.file("a.jpg")});
    // The probe still exits 0: the entry's failure shows only in its row's estado=-1 and message.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("estado=-1 msg=O servidor FTP não deixou abrir ou criar a pasta da galeria"),
              std::string::npos)
        << r.out;
    // The refused folder must not have been made anyway.
    EXPECT_FALSE(fs::exists(ftpHome.file("fotos/12/thumbs")));

    ASSERT_EQ(probe({"settings-save", program.path(), "PastaMiniaturas=1"}).exitCode, 0);
    r = probe({"transfer", program.path(), "--gallery", "12", photos.file("a.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    // estado=2 is a finished row, and pending=0 means nothing stayed queued.
    EXPECT_NE(r.out.find("estado=2 msg="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pending=0"), std::string::npos) << r.out;
    std::vector<std::string> thumbs;
    // Guarded so a missing folder gives an empty list and a failed size check, not an exception
    // from directory_iterator.
    if (fs::is_directory(ftpHome.file("fotos/12/thumbs")))
        for (const auto& e : fs::directory_iterator(ftpHome.file("fotos/12/thumbs")))
            thumbs.push_back(e.path().filename());
    ASSERT_EQ(thumbs.size(), 1u);
    // rfind at position 0 is a starts-with check on the thumbnail's name.
    EXPECT_EQ(thumbs[0].rfind("th-a-", 0), 0u) << thumbs[0];
    // The stored thumbnail is the one the probe prepared in its folder for temporary files.
    const std::string prepared = work.file("pelicarta-" + std::to_string(::getuid()) + "/" + thumbs[0]);
    ASSERT_TRUE(fs::is_regular_file(prepared));
    // Byte equality proves the server received the prepared thumbnail whole.
    EXPECT_EQ(readFile(ftpHome.file("fotos/12/thumbs/" + thumbs[0])), readFile(prepared));
}

}  // namespace
}  // namespace pelicarta::test
