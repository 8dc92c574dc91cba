#include "app/window_services.h"

#include "app/qt_connection_checks.h"
#include "platform/curl/curl_http_client.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"

namespace pelicarta {

void WindowServices::completeWithRealServices() {
    if (!http) http = std::make_unique<CurlHttpClient>();
    // Further sessions are real clients only where the first one is.
    if (!ftp && !newFtp) newFtp = [] { return std::make_unique<QtFtpClient>(); };
    if (!ftp) ftp = std::make_unique<QtFtpClient>();
    if (!preparer)
        preparer = std::make_unique<WorkerPool>(WorkerPoolSettings{WorkerPool::besideExecutable()});
    if (!paths) paths = std::make_unique<PosixPaths>();
    if (!random) random = std::make_unique<ClockRandom>();
    if (!checks) checks = std::make_unique<QtConnectionChecks>();
}

}  // namespace pelicarta
