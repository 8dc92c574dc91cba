/*
 * Builds the FTP session on a Qt transport whose sockets use TLS only for explicit TLS.
 */
#include "platform/qt/ftp/qt_ftp_client.h"

#include "platform/qt/ftp/qt_ftp_transport.h"

namespace pelicarta {

QtFtpClient::QtFtpClient(FtpSettings settings)
    : FtpSession(std::make_unique<QtFtpTransport>(settings.security == FtpSecurity::ExplicitTls),
                 settings) {}

}  // namespace pelicarta
