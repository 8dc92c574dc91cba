#pragma once
// An FtpClient that forwards every call to a client owned elsewhere, for an
// owner that needs a client of its own (an FtpLink) over one that outlives it:
// the window's one client in tests, or a test's double.
#include "platform/ftp_client.h"

namespace pelicarta {

class LentFtpClient : public FtpClient {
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

}  // namespace pelicarta
