#pragma once
#include <map>
#include <string>

namespace pelicarta {

// none: plain FTP, as the program always spoke it. Explicit TLS: AUTH TLS on
// the control connection, then PBSZ 0 and PROT P, so the data connections are
// encrypted too.
enum class FtpSecurity { None, ExplicitTls };

// Active: the client listens and the server connects back (PORT). Passive:
// the client connects to the port the server names (EPSV, or PASV where the
// server does not know EPSV).
enum class FtpDataMode { Active, Passive };

struct FtpSettings {
    // Longest wait for the server: a connection, a reply, the data connection,
    // room to write. Past it the operation fails and the connection is dropped.
    int readTimeoutMs = 60000;
    // Longest time for one file's whole store, from PORT to the final reply:
    // well above an honest transfer of a prepared photo, it ends a transfer
    // that a server keeps alive without ever finishing it.
    int transferTimeoutMs = 300000;
    FtpSecurity security = FtpSecurity::None;
    FtpDataMode dataMode = FtpDataMode::Active;
    // Server host name (without the port, any case) -> the SHA-256 fingerprint
    // of a certificate the user chose to trust although it does not check
    // against the system's authorities (a self-signed one). Hex digits, with
    // or without colons, any case.
    std::map<std::string, std::string> trustedFingerprints{};
};

}  // namespace pelicarta
