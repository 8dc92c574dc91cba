#pragma once
// Forwards every call to the real FTP client and counts its time as FTP; the
// progress handler's event processing inside a put is counted by the UI.
#include <string>

#include "bench/run/phase_clock.h"
#include "platform/ftp_client.h"

namespace pelicarta::bench {

class TimingFtpClient : public FtpClient {
public:
    TimingFtpClient(FtpClient& inner, PhaseClock& clock) : inner_(inner), clock_(clock) {}

    void setWorkHandler(WorkHandler handler) override { inner_.setWorkHandler(std::move(handler)); }
    void connect(const std::string& host, const std::string& user, const std::string& password) override {
        PhaseScope scope(clock_, Phase::Ftp);
        inner_.connect(host, user, password);
    }
    bool connected() override {
        PhaseScope scope(clock_, Phase::Ftp);
        return inner_.connected();
    }
    void disconnect() override {
        PhaseScope scope(clock_, Phase::Ftp);
        inner_.disconnect();
    }
    void changeDir(const std::string& path) override {
        PhaseScope scope(clock_, Phase::Ftp);
        inner_.changeDir(path);
    }
    void makeDir(const std::string& path) override {
        PhaseScope scope(clock_, Phase::Ftp);
        inner_.makeDir(path);
    }
    void put(const std::string& localPath, const std::string& remoteName) override {
        PhaseScope scope(clock_, Phase::Ftp);
        inner_.put(localPath, remoteName);
    }

private:
    FtpClient& inner_;
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
