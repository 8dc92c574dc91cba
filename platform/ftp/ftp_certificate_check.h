#pragma once
// Whether the FTP client goes on with the server's TLS certificate.
//
// Contract: a certificate that checks against the system's authorities and
// the host name is accepted. One that does not (a self-signed one, common on
// small hosts) is accepted only when its SHA-256 fingerprint is the one the
// user chose to trust for that host; otherwise it is refused with a
// Portuguese text that shows its fingerprint, so the user can compare it with
// the one the provider gives. A trusted fingerprint that no longer matches is
// refused loudly: the certificate changed, which an attack looks like too.
// Texts are Windows-1252.
#include <map>
#include <string>

#include "platform/certificate_fingerprint.h"
#include "platform/errors.h"

namespace pelicarta {

enum class CertificateProblem {
    None,
    SelfSigned,
    UnknownIssuer,
    HostNameMismatch,
    Expired,
    NotYetValid,
    Other
};

struct TlsPeer {
    std::string fingerprint;  // SHA-256, upper-case hex pairs joined by ":"
    CertificateProblem problem = CertificateProblem::None;
};

class FtpCertificateError : public Error {
public:
    FtpCertificateError(const std::string& text, std::string fingerprint, bool changed)
        : Error(text), fingerprint_(std::move(fingerprint)), changed_(changed) {}
    const std::string& fingerprint() const { return fingerprint_; }
    // A fingerprint was trusted for the host, and this is another one.
    bool changed() const { return changed_; }

private:
    std::string fingerprint_;
    bool changed_;
};

// Throws FtpCertificateError when the certificate is refused. `host` is the
// name the client connected to, without the port.
void checkCertificate(const std::string& host, const TlsPeer& peer,
                      const std::map<std::string, std::string>& trustedFingerprints);

}  // namespace pelicarta
