#pragma once
// The FTP client's options from the `Conexao` section: security, data mode and
// the certificates the user chose to trust. The time-outs are the client's own.
#include "platform/ftp/ftp_settings.h"
#include "settings/config.h"

namespace pelicarta {

// Throws Error for a security the program does not know (nothing is sent).
FtpSettings ftpSettingsFor(const TConexao& conexao);

}  // namespace pelicarta
