#pragma once
// "Testar conexão": tries the FTP server and the site with the options given
// (not necessarily saved) and says, step by step, what failed, its most likely
// cause and what to do. Texts are Portuguese, Windows-1252.
//
// Steps, in order; after a failed one the steps that need it are skipped:
//   servidor  - connection, TLS (FTPS) and login
//   dados     - one data connection in the chosen mode: a listing (NLST) of
//               BasePath, read up to a bound and thrown away
//   miniaturas - the thumbnail folder in the layout chosen (PastaMiniaturas):
//               a test folder made the way a run makes a new gallery's
//               folders and removed again; when the server refuses a
//               backslash in the name, the message suggests the subfolder
//   galerias  - the site's gallery list (BaseSite + Galeria)
// The FTP connection is closed at the end.
#include <string>
#include <vector>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "settings/config.h"

namespace pelicarta {

struct CheckStep {
    std::string step;  // "servidor", "dados", "miniaturas", "galerias"
    bool ok = false;
    std::string message;      // Portuguese: what happened, and the remedy when it failed
    std::string fingerprint;  // a refused certificate's, else empty
};

// `ftp` is configured with `conexao`'s options first. `whileWaiting` runs
// while the site is waited for (the FTP client runs its own wait handler).
std::vector<CheckStep> checkConnection(FtpClient& ftp, HttpClient& http, const TConfig& config,
                                       const TConexao& conexao, const TSitePaths& sitePaths,
                                       const WaitHandler& whileWaiting = {});

}  // namespace pelicarta
