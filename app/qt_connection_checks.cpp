/*
 * Adapts RunnerConnectionChecks to the ConnectionChecks interface: start and cancel only forward
 * to it. It is built with this object's event loop and a factory that makes a new QtThreadRunner
 * per check.
 */
#include "app/qt_connection_checks.h"

#include "platform/curl/curl_http_client.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_thread_runner.h"

namespace pelicarta {

namespace {

RunnerConnectionChecks::Clients realClients() {
    return {std::make_unique<QtFtpClient>(), std::make_unique<CurlHttpClient>()};
}

}  // namespace

// An empty makeClients falls back to realClients, so each check gets a fresh QtFtpClient and
// CurlHttpClient. loop_ is declared before checks_, so it exists when checks_ takes it.
QtConnectionChecks::QtConnectionChecks(RunnerConnectionChecks::MakeClients makeClients)
    : checks_(
          loop_, [] { return std::make_unique<QtThreadRunner>(); },
          makeClients ? std::move(makeClients) : RunnerConnectionChecks::MakeClients(realClients)) {
}

ConnectionChecks::Id QtConnectionChecks::start(const TConfig& config, const TConexao& conexao,
                                               const TSitePaths& sitePaths, Done done) {
    return checks_.start(config, conexao, sitePaths, std::move(done));
}

void QtConnectionChecks::cancel(Id id) { checks_.cancel(id); }

}  // namespace pelicarta
