// check <settings dir>: "Testar conexão" from a shell, with the settings of
// <settings dir> (the `Conexao` section's options included). Prints one line
// per step, `step=<name> result=ok|falha message=<text>`, with
// `fingerprint=<SHA-256>` after a refused certificate; exit code 1 when a
// step failed.
#include <QCoreApplication>

#include <iostream>

#include "platform/curl/curl_http_client.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "settings/settings_file.h"
#include "text/cp1252.h"
#include "tools/probe/probe.h"
#include "transfer/connection_check.h"

namespace pelicarta::probe {
namespace {

constexpr const char* kUsage = "check <settings dir>";

int check(const Args& args) {
    if (args.size() != 1) return usageError(kUsage);
    int argc = 1;
    char name[] = "pelicarta-probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    ProbeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file(args[0], ui, secrets);
    Settings settings;
    file.LoadConfig(settings);
    const TSitePaths sitePaths = file.readSitePaths();

    QtFtpClient ftp;
    CurlHttpClient http;
    bool allPassed = true;
    for (const CheckStep& step :
         checkConnection(ftp, http, settings.Config, settings.Conexao, sitePaths)) {
        allPassed = allPassed && step.ok;
        std::cout << "step=" << step.step << " result=" << (step.ok ? "ok" : "falha")
                  << " message=" << cp1252ToUtf8(step.message);
        if (!step.fingerprint.empty()) std::cout << " fingerprint=" << step.fingerprint;
        std::cout << '\n';
    }
    std::cout << std::flush;
    return allPassed ? 0 : 1;
}

}  // namespace

PELICARTA_PROBE_COMMAND("check", kUsage, check);

}  // namespace pelicarta::probe
