#include "app/guarded.h"

#include <exception>

#include "platform/errors.h"

namespace pelicarta {

void guarded(Ui& ui, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Abort&) {
        // The operation has shown its own message.
    } catch (const std::exception& e) {
        showApplicationError(ui, e.what());
    }
}

}  // namespace pelicarta
