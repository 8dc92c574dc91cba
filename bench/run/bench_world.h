#pragma once
// What one pass of either side works against, and what it measured.
#include <string>
#include <vector>

#include "platform/ftp/ftp_settings.h"

namespace pelicarta::bench {

struct BenchWorld {
    std::string user;
    std::string password;
    std::string ftpHome;  // the FTP server's root; the galleries under /fotos
    int ftpPort = 0;
    int httpPort = 0;
    std::string photoDir;  // the prepared files go here
    FtpSettings ftp;       // the program's FTP client: plain or FTPS, active or passive
};

struct PassResult {
    double total = 0;  // wall seconds of the whole pass
    // The phases may overlap (the window's thread handles events while an
    // FTP operation is under way on its connection's thread; with several
    // sessions their operations and registrations go at once), so they need
    // not add up to the total.
    double prepare = 0;  // preparing in this process (on the window's thread)
    double ftp = 0;      // the FTP operations, on their connections' threads
    double http = 0;     // the registrations, each from its start to its end
    double ui = 0;       // the events the window's thread handled, but the above
    double prepareCpu = 0;  // CPU seconds of this thread in the preparation
    double cpu = 0;  // CPU seconds of this process and its children (curl); servers not counted
    long uiCalls = 0;  // events handled on the window's thread
    int sent = 0;           // photos that reached the server and the site
    std::string ftpDetail;  // the program's FTP operations: calls and time of each kind
};

}  // namespace pelicarta::bench
