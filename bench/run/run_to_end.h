#pragma once
// Drives a run as the window does: the run goes on from the Qt event loop of
// the calling thread, which is turned here until the run has returned.
#include <QCoreApplication>
#include <chrono>

#include "transfer/upload_run.h"

namespace pelicarta::bench {

// Turns the loop until `run` has returned, and returns that moment; then
// turns it once more, so that the run's connections, closed by then, are
// gone too.
inline std::chrono::steady_clock::time_point turnUntilReturned(const UploadRun& run) {
    while (run.inProgress()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto returned = std::chrono::steady_clock::now();
    QCoreApplication::processEvents();
    return returned;
}

}  // namespace pelicarta::bench
