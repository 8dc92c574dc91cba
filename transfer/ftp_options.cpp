#include "transfer/ftp_options.h"

namespace pelicarta {

FtpSettings ftpSettingsFor(const TConexao& conexao) {
    FtpSettings settings;
    if (conexao.Seguranca == ConnectionSecurity::ExplicitFtps)
        settings.security = FtpSecurity::ExplicitTls;
    if (conexao.Modo == DataConnectionMode::Passive) settings.dataMode = FtpDataMode::Passive;
    settings.trustedFingerprints = conexao.Confiaveis;
    return settings;
}

}  // namespace pelicarta
