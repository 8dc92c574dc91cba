#pragma once
// The program's start-up after the application object exists: the main window
// (hidden), the settings load, the first-run request for server settings, and
// the event loop until the main window closes.
//
// Exit codes: 0 after a normal end or a cancelled first-run dialog; 1 when an
// error reaches the top before the event loop runs. A last error box names the
// error: its message, or kStartupAborted for a silent abort (a settings write
// abandoned after its own message).
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/secret_protector.h"
#include "platform/ui.h"

namespace pelicarta {

class TfrmPelicarta;

struct StartupContext {
    std::string settingsFolder;  // where Pelicarta.plc lives (the executable's folder)
    Ui& ui;
    Clock& clock;
    SecretProtector& secrets;
    // Called once the main window exists, still hidden.
    std::function<void(TfrmPelicarta&)> mainWindowCreated;
};

extern const char* const kStartupAborted;

int runPelicarta(const StartupContext& context);

}  // namespace pelicarta
