#pragma once
// Forwards every call to the real FTP client and counts its time as FTP; the
// progress handler's event processing inside a put is counted by the UI.
#include <array>
#include <chrono>
#include <string>

#include "bench/run/phase_clock.h"
#include "platform/ftp_client.h"

namespace pelicarta::bench {

// Calls and wall seconds of one kind of operation.
struct FtpOpStats {
    long calls = 0;
    double seconds = 0;
};

enum class FtpOp { Connect, Connected, ChangeDir, MakeDir, Put, Disconnect };
constexpr int kFtpOpCount = 6;
constexpr const char* kFtpOpNames[kFtpOpCount] = {"connect", "connected?", "CWD",
                                                  "MKD",     "put",        "disconnect"};

class TimingFtpClient : public FtpClient {
    // Times one operation in both the phase clock and its own counter.
    class OpScope {
    public:
        OpScope(TimingFtpClient& owner, FtpOp op)
            : phase_(owner.clock_, Phase::Ftp), stats_(owner.ops[static_cast<int>(op)]),
              start_(std::chrono::steady_clock::now()) {}
        ~OpScope() {
            ++stats_.calls;
            stats_.seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        }

    private:
        PhaseScope phase_;
        FtpOpStats& stats_;
        std::chrono::steady_clock::time_point start_;
    };

public:
    TimingFtpClient(FtpClient& inner, PhaseClock& clock) : inner_(inner), clock_(clock) {}

    void setWorkHandler(WorkHandler handler) override { inner_.setWorkHandler(std::move(handler)); }
    void setWaitHandler(WaitHandler handler) override { inner_.setWaitHandler(std::move(handler)); }
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override {
        OpScope scope(*this, FtpOp::Connect);
        inner_.connect(host, user, password);
    }
    bool connected() override {
        OpScope scope(*this, FtpOp::Connected);
        return inner_.connected();
    }
    void disconnect() override {
        OpScope scope(*this, FtpOp::Disconnect);
        inner_.disconnect();
    }
    void changeDir(const std::string& path) override {
        OpScope scope(*this, FtpOp::ChangeDir);
        inner_.changeDir(path);
    }
    void makeDir(const std::string& path) override {
        OpScope scope(*this, FtpOp::MakeDir);
        inner_.makeDir(path);
    }
    void put(const std::string& localPath, const std::string& remoteName) override {
        OpScope scope(*this, FtpOp::Put);
        inner_.put(localPath, remoteName);
    }

    // Wall time of each kind; a put's includes the UI run by its progress.
    std::array<FtpOpStats, kFtpOpCount> ops{};

private:
    FtpClient& inner_;
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
