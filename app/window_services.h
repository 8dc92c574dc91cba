#pragma once
// The clients and OS services the main window owns for its whole life: the
// event loop that drives the window's work (the window's own Qt loop), one
// HTTP client on it (gallery list and registrations share its cookies), one FTP
// client, the photo preparation (worker processes), the temporary folder and the random numbers of
// the remote names, and the connection checks of "Testar conexão". Tests hand in their own; the
// program takes the real ones.
#include <functional>
#include <memory>

#include "platform/event_loop.h"
#include "platform/ftp_client.h"
#include "platform/ftp_link.h"
#include "platform/http_client.h"
#include "platform/op_runner.h"
#include "platform/photo_preparer.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "transfer/connection_check.h"

namespace pelicarta {

struct WindowServices {
    // First, so that it goes after the clients that use it.
    std::unique_ptr<EventLoop> loop;
    std::unique_ptr<HttpClient> http;
    // A client that every FTP connection of the window uses in turn (tests);
    // the program leaves it empty and makes one per connection (newFtp).
    std::unique_ptr<FtpClient> ftp;
    // The client of each FTP connection: each session of a run has its own.
    std::function<std::unique_ptr<FtpClient>()> newFtp;
    // Where each FTP connection's blocking work runs: a thread of its own.
    std::function<std::unique_ptr<OpRunner>()> newRunner;
    std::unique_ptr<PhotoPreparer> preparer;
    std::unique_ptr<SystemPaths> paths;
    std::unique_ptr<RandomSource> random;
    // Each check on a thread of its own, over clients of its own.
    std::unique_ptr<ConnectionChecks> checks;

    // Fills every service not given with the real one; the loop first, on the
    // calling thread (the window's).
    void completeWithRealServices();
    // One FTP connection driven from the loop (each session of a run).
    std::unique_ptr<FtpLink> newLink();
};

}  // namespace pelicarta
