/*
 * Fills each service the caller left empty with the program's real one, then makes FTP links from
 * the loop and the runner and client factories.
 */
#include "app/window_services.h"

#include "platform/lent_ftp_client.h"

#include "app/qt_connection_checks.h"
#include "platform/curl/curl_http_client.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_thread_runner.h"

namespace pelicarta {

void WindowServices::completeWithRealServices() {
    // The loop comes first because the HTTP client and the worker pool are built on it.
    if (!loop) loop = std::make_unique<QtEventLoop>();
    if (!http) http = std::make_unique<CurlHttpClient>(CurlHttpSettings(), loop.get());
    if (!newFtp) {
        // The lambda keeps a raw pointer, so the given client must outlive every LentFtpClient
        // made over it.
        if (ftp)
            newFtp = [client = ftp.get()] { return std::make_unique<LentFtpClient>(*client); };
        else
            newFtp = [] { return std::make_unique<QtFtpClient>(); };
    }
    if (!newRunner) newRunner = [] { return std::make_unique<QtThreadRunner>(); };
    if (!preparer)
        preparer = std::make_unique<WorkerPool>(WorkerPoolSettings{WorkerPool::besideExecutable()},
                                                loop.get());
    if (!paths) paths = std::make_unique<PosixPaths>();
    if (!random) random = std::make_unique<ClockRandom>();
    if (!checks) checks = std::make_unique<QtConnectionChecks>();
}

std::unique_ptr<FtpLink> WindowServices::newLink() {
    // Uses loop and newRunner without checks, so they must be set first, by the caller or by
    // completeWithRealServices; newFtp is passed on as the factory itself.
    return std::make_unique<FtpLink>(*loop, newRunner(), newFtp);
}

}  // namespace pelicarta
