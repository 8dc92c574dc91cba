#pragma once
// The program's FTP client: the session over Qt sockets.
#include "platform/ftp/ftp_session.h"

namespace pelicarta {

class QtFtpClient : public FtpSession {
public:
    explicit QtFtpClient(FtpSettings settings = {});
};

}  // namespace pelicarta
