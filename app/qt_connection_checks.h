#pragma once
// The checks of "Testar conexão" in the program: each on a QtThreadRunner of
// its own, over a QtFtpClient and a CurlHttpClient made on that thread, with
// their steps posted back to the thread that made this object (the window's).
// Its end waits for the checks still under way (a cancelled check's FTP
// client stops at once; a GET under way ends by itself).
#include <cstddef>

#include "platform/qt/qt_event_loop.h"
#include "transfer/connection_check.h"

namespace pelicarta {

class QtConnectionChecks final : public ConnectionChecks {
public:
    // `makeClients`, called on each check's thread: the real clients unless given.
    explicit QtConnectionChecks(RunnerConnectionChecks::MakeClients makeClients = {});

    Id start(const TConfig& config, const TConexao& conexao, const TSitePaths& sitePaths,
             Done done) override;
    void cancel(Id id) override;
    // Checks whose thread has not ended its work yet, cancelled ones included.
    std::size_t underWay() const { return checks_.underWay(); }

private:
    QtEventLoop loop_;
    RunnerConnectionChecks checks_;
};

}  // namespace pelicarta
