/*
 * Builds the FTP client's settings from the Conexao section. None keeps the default security,
 * ExplicitFtps selects explicit TLS, and any other value throws with its number in the message.
 * Only Passive changes the data mode, and the trusted fingerprints are copied as they are.
 */
#include "transfer/ftp_options.h"

#include <string>

#include "platform/errors.h"

namespace pelicarta {

FtpSettings ftpSettingsFor(const TConexao& conexao) {
    FtpSettings settings;
    switch (conexao.Seguranca) {
    case ConnectionSecurity::None:
        break;
    case ConnectionSecurity::ExplicitFtps:
        settings.security = FtpSecurity::ExplicitTls;
        break;
    default:
        // Never plain FTP where the user may have meant an encrypted one.
        throw Error("A seguran\xE7" "a da conex\xE3o nas configura\xE7\xF5" "es (Seguranca=" +
                    std::to_string(static_cast<std::int32_t>(conexao.Seguranca)) +
                    ") n\xE3o \xE9 conhecida: nada foi enviado. Escolha a seguran\xE7" "a em "
                    "Prefer\xEAncias > Conex\xE3o e salve.");
    }
    if (conexao.Modo == DataConnectionMode::Passive) settings.dataMode = FtpDataMode::Passive;
    settings.trustedFingerprints = conexao.Confiaveis;
    return settings;
}

}  // namespace pelicarta
