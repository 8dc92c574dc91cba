#pragma once
// Times every operation of a run's FTP clients. Each FTP connection of the
// run has a client of its own, which works on the connection's own thread:
// the times go to one FtpTimings shared by them all, not to the window
// thread's phase clock.
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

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

// The operations of every connection of a run; any thread may add.
class FtpTimings {
public:
    void add(FtpOp op, double seconds) {
        const std::lock_guard<std::mutex> hold(lock_);
        FtpOpStats& stats = ops_[static_cast<int>(op)];
        ++stats.calls;
        stats.seconds += seconds;
    }
    FtpOpStats stats(FtpOp op) const {
        const std::lock_guard<std::mutex> hold(lock_);
        return ops_[static_cast<int>(op)];
    }
    // Wall seconds of every operation (with several connections, their sum).
    double seconds() const {
        const std::lock_guard<std::mutex> hold(lock_);
        double sum = 0;
        for (const FtpOpStats& stats : ops_) sum += stats.seconds;
        return sum;
    }

private:
    mutable std::mutex lock_;
    std::array<FtpOpStats, kFtpOpCount> ops_{};
};

// Owns one connection's real client and forwards every call to it, timing it.
class TimingFtpClient : public FtpClient {
    class OpScope {
    public:
        OpScope(FtpTimings& timings, FtpOp op)
            : timings_(timings), op_(op), start_(std::chrono::steady_clock::now()) {}
        ~OpScope() {
            timings_.add(op_, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                            start_)
                                  .count());
        }

    private:
        FtpTimings& timings_;
        FtpOp op_;
        std::chrono::steady_clock::time_point start_;
    };

public:
    TimingFtpClient(std::unique_ptr<FtpClient> inner, std::shared_ptr<FtpTimings> timings)
        : inner_(std::move(inner)), timings_(std::move(timings)) {}

    void setWorkHandler(WorkHandler handler) override { inner_->setWorkHandler(std::move(handler)); }
    void setWaitHandler(WaitHandler handler) override { inner_->setWaitHandler(std::move(handler)); }
    void configure(const FtpSettings& settings) override { inner_->configure(settings); }
    std::optional<RefusedCertificate> lastRefusedCertificate() const override {
        return inner_->lastRefusedCertificate();
    }
    void connect(const std::string& host, const std::string& user,
                 const std::string& password) override {
        OpScope scope(*timings_, FtpOp::Connect);
        inner_->connect(host, user, password);
    }
    bool connected() override {
        OpScope scope(*timings_, FtpOp::Connected);
        return inner_->connected();
    }
    void disconnect() override {
        OpScope scope(*timings_, FtpOp::Disconnect);
        inner_->disconnect();
    }
    void changeDir(const std::string& path) override {
        OpScope scope(*timings_, FtpOp::ChangeDir);
        inner_->changeDir(path);
    }
    void makeDir(const std::string& path) override {
        OpScope scope(*timings_, FtpOp::MakeDir);
        inner_->makeDir(path);
    }
    void put(const std::string& localPath, const std::string& remoteName) override {
        OpScope scope(*timings_, FtpOp::Put);
        inner_->put(localPath, remoteName);
    }

private:
    std::unique_ptr<FtpClient> inner_;
    std::shared_ptr<FtpTimings> timings_;
};

}  // namespace pelicarta::bench
