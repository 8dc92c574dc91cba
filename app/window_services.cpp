#include "app/window_services.h"

#include "app/qt_connection_checks.h"
#include "platform/curl/curl_http_client.h"
#include "platform/posix/clock_random.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_thread_runner.h"

namespace pelicarta {

namespace {

// The window's one client, lent to a connection that owns it by a pointer.
class LentFtpClient final : public FtpClient {
public:
    explicit LentFtpClient(FtpClient& inner) : inner_(inner) {}
    void setWorkHandler(WorkHandler handler) override { inner_.setWorkHandler(std::move(handler)); }
    void setWaitHandler(WaitHandler handler) override { inner_.setWaitHandler(std::move(handler)); }
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override {
        inner_.connect(host, user, password);
    }
    bool connected() override { return inner_.connected(); }
    void configure(const FtpSettings& settings) override { inner_.configure(settings); }
    std::optional<RefusedCertificate> lastRefusedCertificate() const override {
        return inner_.lastRefusedCertificate();
    }
    std::string listNames(const std::string& path, std::size_t maxBytes) override {
        return inner_.listNames(path, maxBytes);
    }
    void removeDir(const std::string& path) override { inner_.removeDir(path); }
    void disconnect() override { inner_.disconnect(); }
    void changeDir(const std::string& path) override { inner_.changeDir(path); }
    void makeDir(const std::string& path) override { inner_.makeDir(path); }
    void put(const std::string& localPath, const std::string& remoteName) override {
        inner_.put(localPath, remoteName);
    }

private:
    FtpClient& inner_;
};

}  // namespace

void WindowServices::completeWithRealServices() {
    if (!loop) loop = std::make_unique<QtEventLoop>();
    if (!http) http = std::make_unique<CurlHttpClient>(CurlHttpSettings(), loop.get());
    if (!newFtp) {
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
    return std::make_unique<FtpLink>(*loop, newRunner(), newFtp);
}

}  // namespace pelicarta
