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
    double prepare = 0;
    double ftp = 0;
    double http = 0;
    double ui = 0;
    double prepareCpu = 0;  // CPU seconds of this thread in the preparation
    double cpu = 0;  // CPU seconds of this process and its children (curl); servers not counted
    long uiCalls = 0;
    int sent = 0;           // photos that reached the server and the site
    std::string ftpDetail;  // the program's FTP operations: calls and time of each kind
};

}  // namespace pelicarta::bench
