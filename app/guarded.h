#pragma once
// The one way an event handler runs: an error that leaves the handler is shown
// in the application's error box and the program goes on; the silent abort
// ends the command without a box. Qt must never see an exception unwind
// through its event loop, so every connection of a handler goes through here.
#include <functional>

#include "platform/ui.h"

namespace pelicarta {

void guarded(Ui& ui, const std::function<void()>& handler);

}  // namespace pelicarta
