#pragma once
// One FTP connection driven from the event loop: each operation is handed to
// the link and the call returns at once; the operation runs on the link's
// OpRunner (a thread of its own in the program) over a blocking FtpClient,
// and its end comes back as a call of `done` on the loop's thread, never
// inside the call that started it. Progress notifications of a store come
// back the same way, at most one waiting at a time (the latest count).
//
// One operation at a time: starting one while another is under way fails
// with Error in its `done`. abort() drops the connection at once: the
// operation under way ends at its next wait (a few milliseconds), and
// neither its `done` nor its progress is called any more.
//
// Everything but the runner's own thread is the loop's: call the link only
// from the loop's thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_loop.h"
#include "platform/ftp_client.h"
#include "platform/op_runner.h"

namespace pelicarta {

class FtpLink {
public:
    struct Outcome {
        std::exception_ptr error;  // none: the operation succeeded
        bool connected = false;    // the client's view of its connection afterwards
        std::string listing;       // listNames only
    };
    using Done = std::function<void(const Outcome&)>;
    using Progress = std::function<void(std::int64_t count)>;
    using ClientFactory = std::function<std::unique_ptr<FtpClient>()>;

    // The client is made by `makeClient` on the runner (its sockets belong
    // to the runner's thread) and destroyed there.
    FtpLink(EventLoop& loop, std::unique_ptr<OpRunner> runner, ClientFactory makeClient);
    ~FtpLink();
    FtpLink(const FtpLink&) = delete;
    FtpLink& operator=(const FtpLink&) = delete;

    // Options of the next connect (FtpClient::configure); applied in order
    // with the operations.
    void configure(const FtpSettings& settings);
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 Done done);
    // Fails with FtpNotConnected, before anything is sent, when the client
    // finds its connection closed.
    void changeDir(const std::string& path, Done done);
    void makeDir(const std::string& path, Done done);
    void removeDir(const std::string& path, Done done);
    void put(const std::string& localPath, const std::string& remoteName, Progress progress,
             Done done);
    void listNames(const std::string& path, std::size_t maxBytes, Done done);
    void disconnect(Done done);
    // Asks the client whether it is still connected (a connection the server
    // closed shows here); the answer is the outcome's `connected`.
    void probe(Done done);

    // The client's view of its connection as the last operation left it
    // (false once aborted).
    bool connected() const { return connected_; }
    bool busy() const { return busy_; }
    void abort();
    // The certificate the last connect refused, kept until another is.
    const std::optional<RefusedCertificate>& lastRefusedCertificate() const { return refused_; }

private:
    struct Shared;
    using Operation = std::function<void(FtpClient& client, Outcome& outcome)>;
    void start(Operation operation, Done done, Progress progress = {});

    EventLoop& loop_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<OpRunner> runner_;
    bool connected_ = false;
    bool busy_ = false;
    std::uint64_t handedOver_ = 0;  // the number of the last operation started
    std::optional<RefusedCertificate> refused_;
};

}  // namespace pelicarta
