#include "app/startup.h"

#include <QEventLoop>
#include <exception>

#include "app/config_dialog.h"
#include "app/main_window.h"
#include "platform/errors.h"
#include "settings/settings_file.h"

namespace pelicarta {

// Every silent abort that reaches here is a settings write given up after its
// own message: the program cannot go on without the settings it asked for.
const char* const kStartupAborted =
    "As configura\xE7\xF5"
    "es n\xE3o puderam ser salvas e o programa ser\xE1 encerrado. "
    "Corrija o problema indicado na mensagem anterior e abra o programa de novo.";

int runPelicarta(const StartupContext& context) {
    try {
        Settings settings;
        SettingsFile settingsFile(context.settingsFolder, context.ui, context.secrets);
        TfrmPelicarta window(context.ui, context.clock, settings, settingsFile);
        if (context.mainWindowCreated) context.mainWindowCreated(window);
        settingsFile.LoadConfig(settings);
        // The first-run request does not pass the access code; errors out of it end the program.
        if (settings.Config.BaseSite.empty() && !EditConfig(settings, settingsFile)) return 0;

        QEventLoop loop;
        QObject::connect(&window, &TfrmPelicarta::closed, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        window.show();
        loop.exec();
        return 0;
    } catch (const Abort&) {
        // The failure showed its own message; the program still says why it ends.
        showApplicationError(context.ui, kStartupAborted);
        return 1;
    } catch (const std::exception& e) {
        showApplicationError(context.ui, e.what());
        return 1;
    }
}

}  // namespace pelicarta
