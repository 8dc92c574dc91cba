// The probe's settings commands and its transfer with PastaMiniaturas: set by
// settings-save, shown by settings-load, used by transfer against a server
// that refuses a backslash in a folder name; Seguranca, Modo and the trusted
// certificates, used by transfer and by check (the connection test); the
// transfer's sessions (Simultaneos), its rows' whole errors and its notices.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_file.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/fake_ui.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

namespace fs = std::filesystem;

// The result of one probe run; exitCode stays -1 when the probe hung, crashed or was killed, so
// such a run never passes as a success.
struct Ran {
    int exitCode = -1;
    std::string out;
};

// Each test gets three fresh folders: program holds Pelicarta.plc, keys is the probe's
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
        // Bounded at 60 s; on time-out the probe is killed and waited for up to 5 s, so no child
        // outlives the test, and the default Ran is returned.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "the probe did not end";
            return {};
        }
        // Only standard output is read; an abnormal end is reported as -1 whatever exit code Qt
        // holds.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString()};
    }

    // Runs settings-load, expects exit 0, and returns the value of the name=value line. A "\n" is
    // put before both the output and the key so the first line matches too and "XName=" never
    // matches "Name=". Example: "Username=fotos\nModo=1\n" gives "1" for Modo; a last line with no
    // newline is read to the end, and an absent name gives "missing".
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
    // No settings file yet: the load says it could not load them (so the probe
    // exits 1) and the option reads as its default.
    const Ran missing = probe({"settings-load", program.path()});
    // Searched directly rather than through loaded, which would flag the expected exit code 1.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("\nPastaMiniaturas=0\n"), std::string::npos) << missing.out;
    ASSERT_EQ(
        probe({"settings-save", program.path(), "Username=fotos", "BasePath=/fotos"}).exitCode, 0);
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

    // A damaged settings file: the save says it could not be read, keeps it
    // aside whole, and writes the key.
    program.write("Pelicarta.plc", "not a zlib stream");
    const Ran damaged = probe({"settings-save", program.path(), "PastaMiniaturas=1"});
    EXPECT_NE(damaged.out.find("message=Não foi possivel carregar"), std::string::npos)
        << damaged.out;
    // The damaged file is kept aside under the suffix .danificado-1 with its bytes unchanged.
    EXPECT_EQ(program.read("Pelicarta.plc.danificado-1"), "not a zlib stream");
    EXPECT_NE(program.read("Pelicarta.plc"), "not a zlib stream");
    // The save must not fall back to a separate .ini file.
    EXPECT_FALSE(program.exists("Pelicarta.ini"));
}

TEST_F(ProbeConexaoTest, TransferPutsTheThumbnailInTheSubfolder) {
    TempDir ftpHome;
    TempDir photos;
    // BasePath=/fotos needs this folder to exist in the server's home.
    fs::create_directory(ftpHome.file("fotos"));
    FtpTestServer ftp;
    ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path(), {"--refuse-backslash"});
    // The site accepts every registration, so only the FTP side can fail.
    ScriptedHttpServer site(R"({"/insere": {"status": 200, "body": "OK"}})");
    ASSERT_EQ(
        probe({"settings-save", program.path(), "Username=fotografo", "Password=s3nha",
               "Hostname=" + ftp.hostname(), "BasePath=/fotos", "BaseSite=" + site.base() + "/"})
            .exitCode,
        0);
    {
        ::setenv("XDG_CONFIG_HOME", keys.path().c_str(), 1);
        FakeUi quiet;
        SodiumSecretProtector secrets;
        // The site paths are written here; their last entry, thumbs, is the folder the checks
        // below look for.
        SettingsFile(program.path(), quiet, secrets)
            .saveSitePaths({"galerias.txt", "insere?g=", "&f=", "thumbs"});
    }
    writeJpeg(photos.file("a.jpg"), 640, 480);

    // The default layout: the server refuses the thumbnail folder.
    Ran r = probe({"transfer", program.path(), "--gallery", "12", photos.file("a.jpg")});
    // The probe exits 0 even when a row fails; the failure is in the row's estado=-1.
    EXPECT_EQ(r.exitCode, 0);
    // The row's own text is the server's reply; the whole text names the
    // thumbnail folder and the subfolder option.
    EXPECT_NE(r.out.find("estado=-1 msg=553 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("erro=O servidor FTP não deixou abrir ou criar a pasta das miniaturas"),
              std::string::npos)
        << r.out;
    // The refused folder must not have been made anyway.
    EXPECT_FALSE(fs::exists(ftpHome.file("fotos/12/thumbs")));

    ASSERT_EQ(probe({"settings-save", program.path(), "PastaMiniaturas=1"}).exitCode, 0);
    r = probe({"transfer", program.path(), "--gallery", "12", photos.file("a.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("estado=2 msg="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pending=0"), std::string::npos) << r.out;
    // Guarded so a missing folder gives an empty list and a failed size check, not an exception.
    std::vector<std::string> thumbs;
    if (fs::is_directory(ftpHome.file("fotos/12/thumbs")))
        for (const auto& e : fs::directory_iterator(ftpHome.file("fotos/12/thumbs")))
            thumbs.push_back(e.path().filename());
    ASSERT_EQ(thumbs.size(), 1u);
    // rfind at position 0 is a starts-with check on the name.
    EXPECT_EQ(thumbs[0].rfind("th-a-", 0), 0u) << thumbs[0];
    // A whole JPEG arrived (the prepared file itself is gone with the run).
    const std::string stored = readFile(ftpHome.file("fotos/12/thumbs/" + thumbs[0]));
    ASSERT_GT(stored.size(), 4u);
    // FF D8 FF opens a JPEG and FF D9 ends it, so these two checks show the file arrived from
    // start to end.
    EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(stored.substr(stored.size() - 2), "\xFF\xD9");
}

TEST_F(ProbeConexaoTest, SecurityModeAndTrustedCertificatesAreSetBySettingsSaveAndShownByLoad) {
    // An invented fingerprint of 32 colon-separated pairs, the length of a SHA-256 digest.
    const std::string fp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
                           "89:AB:CD:EF:01:23:45:67:89";
    ASSERT_EQ(probe({"settings-save", program.path(), "Username=fotos"}).exitCode, 0);
    // A file saved without these fields shows every one at its default: 0, 0 and an empty trusted
    // list.
    EXPECT_EQ(loaded("Seguranca"), "0");
    EXPECT_EQ(loaded("Modo"), "0");
    EXPECT_EQ(loaded("Confiaveis"), "");
    ASSERT_EQ(probe({"settings-save", program.path(), "Seguranca=1", "Modo=1",
                     "Confiaveis=ftp.exemplo.net=" + fp})
                  .exitCode,
              0);
    EXPECT_EQ(loaded("Seguranca"), "1");
    EXPECT_EQ(loaded("Modo"), "1");
    // A trusted entry is kept as host=fingerprint exactly as given.
    EXPECT_EQ(loaded("Confiaveis"), "ftp.exemplo.net=" + fp);
    // Setting the security fields leaves the other fields as they were.
    EXPECT_EQ(loaded("PastaMiniaturas"), "0");
    EXPECT_EQ(loaded("Username"), "fotos");

    const std::string before = program.read("Pelicarta.plc");
    // Seguranca outside its range, Modo as a word or empty, a trusted entry with a too-short
    // fingerprint, and a fingerprint with no host are each refused with exit 2 before the file
    // changes.
    for (const std::string& bad : std::vector<std::string>{
             "Seguranca=2", "Modo=ativo", "Modo=", "Confiaveis=h=12", "Confiaveis=" + fp}) {
        EXPECT_EQ(probe({"settings-save", program.path(), bad}).exitCode, 2) << bad;
        EXPECT_EQ(program.read("Pelicarta.plc"), before) << bad;
    }
    // Both fields go back to 0 in one save.
    ASSERT_EQ(probe({"settings-save", program.path(), "Seguranca=0", "Modo=0"}).exitCode, 0);
    EXPECT_EQ(loaded("Seguranca"), "0");
    EXPECT_EQ(loaded("Modo"), "0");
}

TEST_F(ProbeConexaoTest, SimultaneosIsSetBySettingsSaveWithinOneToFour) {
    ASSERT_EQ(probe({"settings-save", program.path(), "Username=fotos"}).exitCode, 0);
    // A saved file without Simultaneos reads as 1 simultaneous session.
    EXPECT_EQ(loaded("Simultaneos"), "1");
    ASSERT_EQ(probe({"settings-save", program.path(), "Simultaneos=4"}).exitCode, 0);
    EXPECT_EQ(loaded("Simultaneos"), "4");
    EXPECT_EQ(loaded("Username"), "fotos");

    const std::string before = program.read("Pelicarta.plc");
    // Below 1, above 4, negative, a word and empty are each refused with exit 2 and leave the
    // file's bytes as they were.
    for (const std::string& bad :
         std::vector<std::string>{"Simultaneos=0", "Simultaneos=5", "Simultaneos=-1",
                                  "Simultaneos=dois", "Simultaneos="}) {
        EXPECT_EQ(probe({"settings-save", program.path(), bad}).exitCode, 2) << bad;
        EXPECT_EQ(program.read("Pelicarta.plc"), before) << bad;
    }
    // Two fields in one save are both stored.
    ASSERT_EQ(probe({"settings-save", program.path(), "Simultaneos=2", "Modo=1"}).exitCode, 0);
    EXPECT_EQ(loaded("Simultaneos"), "2");
    EXPECT_EQ(loaded("Modo"), "1");
}

// The sorted contents of every file under `dir`.
std::vector<std::string> contentsUnder(const std::string& dir) {
    std::vector<std::string> all;
    if (!fs::is_directory(dir)) return all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) all.push_back(readFile(e.path().string()));
    std::sort(all.begin(), all.end());
    return all;
}

// Each test here also gets an FTP home with /fotos, a folder for the certificate and logs, and a
// fresh self-signed certificate.
class ProbeServersTest : public ProbeConexaoTest {
protected:
    void SetUp() override {
        fs::create_directory(ftpHome.file("fotos"));
        certificate = makeSelfSignedCertificate(certDir, "servidor");
    }
    // Saves login, host, base path and site through the probe, then the site paths in-process with
    // the probe's key folder, as TransferPutsTheThumbnailInTheSubfolder does.
    void saveSettings(const std::string& hostname, const std::string& baseSite) {
        ASSERT_EQ(probe({"settings-save", program.path(), "Username=fotografo", "Password=s3nha",
                         "Hostname=" + hostname, "BasePath=/fotos", "BaseSite=" + baseSite})
                      .exitCode,
                  0);
        ::setenv("XDG_CONFIG_HOME", keys.path().c_str(), 1);
        FakeUi quiet;
        SodiumSecretProtector secrets;
        SettingsFile(program.path(), quiet, secrets)
            .saveSitePaths({"galerias.txt", "insere?g=", "&f=", "thumbs"});
    }
    TempDir ftpHome;
    TempDir certDir;
    TempDir photos;
    std::string certificate;
};

TEST_F(ProbeServersTest, ARunOverFtpsInPassiveModeStoresTheSameFilesAsAPlainOne) {
    FtpTestServer ftp;
    // The server speaks TLS with the test's certificate and refuses PORT, so only a passive
    // transfer can store anything.
    ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path(),
                       {"--tls", certificate, "--refuse-port"});
    ScriptedHttpServer site(R"({"/insere": {"status": 200, "body": "OK"}})");
    saveSettings(ftp.hostname(), site.base() + "/");
    writeJpeg(photos.file("a.jpg"), 640, 480);
    writeJpeg(photos.file("b.jpg"), 300, 500);
    const std::string a = photos.file("a.jpg");
    const std::string b = photos.file("b.jpg");

    // pyftpdlib's TLS handler also takes plain sessions; --refuse-port needs
    // passive. The thumbnails in subfolders keep each gallery under one folder.
    ASSERT_EQ(probe({"settings-save", program.path(), "Modo=1", "PastaMiniaturas=1"}).exitCode, 0);
    // Gallery 12 is the plain run whose files the FTPS run must match.
    Ran r = probe({"transfer", program.path(), "--gallery", "12", a, b});
    EXPECT_EQ(r.out.find("estado=-1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pending=0"), std::string::npos) << r.out;

    // FTPS from the settings alone: refused until the certificate is trusted.
    ASSERT_EQ(probe({"settings-save", program.path(), "Seguranca=1"}).exitCode, 0);
    // With FTPS asked for and no trusted certificate, the output names the server's fingerprint
    // and nothing reaches gallery 13.
    r = probe({"transfer", program.path(), "--gallery", "13", a, b});
    EXPECT_NE(r.out.find(certificateFingerprint(certificate)), std::string::npos) << r.out;
    EXPECT_TRUE(contentsUnder(ftpHome.file("fotos/13")).empty());

    ASSERT_EQ(probe({"settings-save", program.path(),
                     "Confiaveis=127.0.0.1=" + certificateFingerprint(certificate)})
                  .exitCode,
              0);
    r = probe({"transfer", program.path(), "--gallery", "13", a, b});
    EXPECT_NE(r.out.find("pending=0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("estado=-1"), std::string::npos) << r.out;
    const std::vector<std::string> plain = contentsUnder(ftpHome.file("fotos/12"));
    // Two photos and their two thumbnails.
    EXPECT_EQ(plain.size(), 4u);
    // The FTPS run stored the same bytes as the plain one.
    EXPECT_EQ(contentsUnder(ftpHome.file("fotos/13")), plain);
}

// The probe runs the window's engine: Simultaneos=4 logs in four times, as
// many as the server lets it (saying so when it lets fewer), and each row in
// error is followed by its whole text, of which the row holds 100 characters.
TEST_F(ProbeServersTest, TransferOpensTheSessionsOfTheSettingsAndPrintsEachWholeError) {
    // One server limit and what the run must do with it.
    struct Case {
        const char* what;
        int maxLogins;  // 0: no limit
        int logins;
        std::string notice;  // UTF-8; empty: none
    };
    const Case cases[] = {
        {"no limit", 0, 4, ""},
        {"a server that allows two logins", 2, 2,
         "O servidor não aceita mais conexões; o envio continua com 2 conexões simultâneas."},
    };
    // The site refuses every registration: a text well above 100 characters.
    ScriptedHttpServer site(R"({"/insere": {"status": 404}})");
    // The whole error the probe must print after each row, of which the row keeps only the site's
    // status line.
    const std::string whole =
        "O site respondeu com erro ao registrar a foto: confira o Endereço do "
        "Site em Configurações Servidor e os caminhos em Configurações "
        "Pelicarta. (HTTP/1.1 404 Not Found)";
    std::vector<std::string> files;
    // Eight photos, enough to keep four sessions busy.
    for (int i = 0; i < 8; ++i) {
        files.push_back(photos.file("foto" + std::to_string(i) + ".jpg"));
        writeJpeg(files.back(), 320, 240);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One command log per case, named by its limit, so the cases' logins are counted apart.
        const std::string log = certDir.file("comandos-" + std::to_string(c.maxLogins) + ".log");
        LoopbackServer ftp;
        // Port 0 lets the system choose the server's port, read back through ftp.port().
        ftp.start("ftp_limited.py",
                  {"--max-logins", std::to_string(c.maxLogins), "--user", "fotografo", "--password",
                   "s3nha", "--home", ftpHome.path(), "--port", "0", "--log", log});
        // Each case starts from no settings file, so nothing from the previous case carries over.
        fs::remove(program.file("Pelicarta.plc"));
        saveSettings("127.0.0.1:" + std::to_string(ftp.port()), site.base() + "/");
        ASSERT_EQ(probe({"settings-save", program.path(), "Simultaneos=4"}).exitCode, 0);
        std::vector<std::string> args{"transfer", program.path(), "--gallery", "12"};
        args.insert(args.end(), files.begin(), files.end());
        const Ran r = probe(args);
        EXPECT_EQ(r.exitCode, 0) << r.out;

        std::vector<std::string> lines;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        int rows = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only the rows' own lines start with "id="; the other lines are skipped here.
            if (lines[i].rfind("id=", 0) != 0) continue;
            ++rows;
            const auto msg = lines[i].find(" msg=");
            ASSERT_NE(msg, std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(" estado=-1 "), std::string::npos) << lines[i];
            // The row's message begins 5 characters past the start of " msg=".
            const std::string cut = lines[i].substr(msg + 5);
            EXPECT_LT(cut.size(), whole.size()) << lines[i];
            // The row's own text is the site's status line; the whole text
            // says what to do, with that line.
            EXPECT_NE(whole.find("(" + cut + ")"), std::string::npos) << lines[i];
            // The whole error must follow on the very next line, prefixed with "erro=".
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], "erro=" + whole);
        }
        EXPECT_EQ(rows, 8) << r.out;
        // Every registration failed, so all eight photos stay queued.
        EXPECT_NE(r.out.find("\npending=8\n"), std::string::npos) << r.out;
        if (c.notice.empty())
            EXPECT_EQ(r.out.find("aviso="), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("\naviso=" + c.notice + "\n"), std::string::npos) << r.out;

        // Each line of the command log starting with "USER " is one login.
        std::istringstream commands(readFile(log));
        int logins = 0;
        for (std::string line; std::getline(commands, line);)
            logins += line.rfind("USER ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(logins, c.logins);
    }
}

// One server setup and settings change, and what the check must then report.
struct CheckCase {
    const char* what;
    std::vector<std::string> serverOptions;  // "CERT" stands for the certificate
    std::vector<std::string> settings;       // settings-save fields after the defaults
    // The step name printed as step=<name> result=falha, such as servidor, dados, galerias or
    // miniaturas.
    std::string failedStep;                  // empty: every step passes
    std::string inMessage;                   // UTF-8
    // Whether the output must carry a fingerprint= line for the test's certificate.
    bool fingerprint = false;
};

TEST_F(ProbeServersTest, TheCheckSaysWhichStepFailedAndWhy) {
    const CheckCase cases[] = {
        {"all well, active", {}, {}, "", "usuário e senha aceitos", false},
        {"all well, FTPS passive with a trusted certificate",
         {"--tls", "CERT"},
         {"Seguranca=1", "Modo=1", "Confiaveis=127.0.0.1=FP"},
         "",
         "com FTPS",
         false},
        {"unreachable",
         {},
         {"Hostname=127.0.0.1:1"},
         "servidor",
         "Servidor FTP inacessível",
         false},
        {"wrong password",
         {},
         {"Password=errada"},
         "servidor",
         "Usuário ou senha recusados",
         false},
        {"untrusted certificate", {"--tls", "CERT"}, {"Seguranca=1"}, "servidor", "SHA-256", true},
        {"TLS refused", {}, {"Seguranca=1"}, "servidor", "não oferece FTPS", false},
        {"active refused", {"--refuse-port"}, {}, "dados", "escolha o modo passivo", false},
        {"passive where active is refused",
         {"--refuse-port"},
         {"Modo=1"},
         "",
         "modo passivo aberta",
         false},
        {"BasePath missing",
         {},
         {"BasePath=/nao-existe"},
         "dados",
         "/nao-existe não existe",
         false},
        {"site unreachable",
         {},
         {"BaseSite=http://127.0.0.1:1/"},
         "galerias",
         "Site inacessível",
         false},
        {"thumbnail folder made and removed",
         {},
         {},
         "",
         "(nome com barra invertida) pode ser criada",
         false},
        {"backslash refused",
         {"--refuse-backslash"},
         {},
         "miniaturas",
         "(553 Prohibited file name). Este servidor não aceita \"\\\" no nome da pasta. Escolha "
         "\"Subpasta da "
         "galeria\" em \"Pasta das miniaturas no servidor\" nesta janela (PastaMiniaturas=1)",
         false},
        {"backslash refused, subfolder chosen",
         {"--refuse-backslash"},
         {"PastaMiniaturas=1"},
         "",
         "(subpasta da galeria) pode ser criada",
         false},
        {"base folder not writable",
         {"--read-only", "fotos"},
         {},
         "miniaturas",
         "não deixou criar uma pasta de galeria em /fotos/",
         false},
    };
    // The site lists one gallery, so the galerias step can pass.
    ScriptedHttpServer site(R"({"/galerias.txt": {"status": 200, "body": "1;Festa\r\n"}})");
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.serverOptions;
        // CERT in the server options is replaced by the certificate's path.
        std::replace(options.begin(), options.end(), std::string("CERT"), certificate);
        FtpTestServer ftp;
        ftp.startPyftpdlib("fotografo", "s3nha", ftpHome.path(), options);
        // Each case starts from no settings file before its own fields are saved.
        fs::remove(program.file("Pelicarta.plc"));
        saveSettings(ftp.hostname(), site.base() + "/");
        std::vector<std::string> save{"settings-save", program.path()};
        for (std::string field : c.settings) {
            // FP in a settings field is replaced by the certificate's real fingerprint.
            const auto at = field.find("FP");
            if (at != std::string::npos) field.replace(at, 2, certificateFingerprint(certificate));
            save.push_back(field);
        }
        // A second save runs only when the case has fields beyond the command and the folder.
        if (save.size() > 2) {
            ASSERT_EQ(probe(save).exitCode, 0);
        }

        const Ran r = probe({"check", program.path()});
        // The check exits 0 when every step passes and 1 when one fails.
        EXPECT_EQ(r.exitCode, c.failedStep.empty() ? 0 : 1) << r.out;
        EXPECT_NE(r.out.find(c.inMessage), std::string::npos) << r.out;
        if (c.failedStep.empty()) {
            // A passing check prints no failed step and reports both the thumbnail and gallery
            // steps as ok.
            EXPECT_EQ(r.out.find("result=falha"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("step=miniaturas result=ok"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("step=galerias result=ok"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("step=" + c.failedStep + " result=falha"), std::string::npos)
                << r.out;
        }
        // Only the untrusted-certificate case prints the fingerprint line.
        const bool hasFingerprint =
            r.out.find("fingerprint=" + certificateFingerprint(certificate)) != std::string::npos;
        EXPECT_EQ(hasFingerprint, c.fingerprint) << r.out;
        // The thumbnail folder's test leaves nothing on the server.
        for (const auto& e : fs::directory_iterator(ftpHome.file("fotos")))
            ADD_FAILURE() << "left on the server: " << e.path().filename();
    }
}

}  // namespace
}  // namespace pelicarta::test
