/*
 * Starts the program. It disables core dumps and ignores SIGPIPE, then sets up the Qt
 * application's identity, icon and translations. It then creates the platform services and passes
 * them to runPelicarta, together with the executable's folder. runPelicarta's result is the exit
 * code. The context's last member registers the created main window with the Ui.
 */
#include <QApplication>
#include <QIcon>
#include <csignal>
#include <string>

#include "app/application_identity.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/user_preferences.h"
#include "platform/posix/core_dumps.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/sodium_secret_protector.h"
#include "platform/qt/qt_ui.h"

namespace {

std::string folderOf(const std::string& path) {
    // Returns everything before the last slash: "/usr/bin/pelicarta" gives "/usr/bin", and a bare
    // name gives ".".
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything holds the password.
    pelicarta::disableCoreDumps();
    // A peer that closes a socket must surface as an error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    pelicarta::setUpApplicationIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pelicarta.png")));
    pelicarta::installQtTranslations(app);

    pelicarta::QtUi ui;
    pelicarta::PosixClock clock;
    pelicarta::PosixPaths paths;
    pelicarta::SodiumSecretProtector secrets;
    const pelicarta::StartupContext context{
        folderOf(paths.executablePath()), ui, clock, secrets,
        [&ui](pelicarta::TfrmPelicarta& window) { ui.setMainWindow(&window); }};
    return pelicarta::runPelicarta(context);
}
