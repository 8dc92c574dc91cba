/*
 * Decides whether the FTP client accepts a TLS certificate. A certificate with no problem passes
 * at once. Otherwise the host's trusted fingerprint, looked up without regard to case, is
 * normalised and compared with the one the peer showed. A mismatch, or no trusted entry at all,
 * ends in FtpCertificateError, which carries the peer's fingerprint and whether a trusted one
 * existed, so the caller can offer to trust it or warn that it changed.
 */
#include "platform/ftp/ftp_certificate_check.h"

#include <cctype>

namespace pelicarta {
namespace {

// Windows-1252 Portuguese.
std::string reasonText(CertificateProblem problem) {
    // Other, and any value not listed, falls to the default text; None never gets here, because
    // checkCertificate returns before calling this.
    switch (problem) {
    case CertificateProblem::SelfSigned:
        return "\xE9 autoassinado";
    case CertificateProblem::UnknownIssuer:
        return "n\xE3o foi emitido por uma autoridade reconhecida";
    case CertificateProblem::HostNameMismatch:
        return "foi emitido para outro nome";
    case CertificateProblem::Expired:
        return "est\xE1 vencido";
    case CertificateProblem::NotYetValid:
        return "ainda n\xE3o \xE9 v\xE1lido";
    default:
        return "n\xE3o p\xF4"
               "de ser verificado";
    }
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A linear scan with both sides lowered, not a map lookup: a stored key "FTP.Host" still matches
// host "ftp.host". If two keys differ only in case, the first in map order wins.
const std::string* trustedFor(const std::string& host,
                              const std::map<std::string, std::string>& trusted) {
    const std::string key = lower(host);
    for (const auto& [name, fingerprint] : trusted)
        if (lower(name) == key) return &fingerprint;
    return nullptr;
}

}  // namespace

void checkCertificate(const std::string& host, const TlsPeer& peer,
                      const std::map<std::string, std::string>& trustedFingerprints) {
    if (peer.problem == CertificateProblem::None) return;
    const std::string* trusted = trustedFor(host, trustedFingerprints);
    if (trusted != nullptr) {
        const std::string expected = normalFingerprint(*trusted);
        // An entry that normalises to empty never matches, even an empty peer fingerprint; the
        // message then shows the stored text as it was.
        if (!expected.empty() && expected == peer.fingerprint) return;
        throw FtpCertificateError(
            "ATEN\xC7\xC3O: o certificado do servidor FTP " + host +
                " MUDOU e a conex\xE3o foi recusada. Impress\xE3o digital SHA-256 confiada: " +
                (expected.empty() ? *trusted : expected) + "; recebida: " + peer.fingerprint +
                ". Pode ser uma troca leg\xEDtima ou um ataque: confirme com o provedor antes de "
                "confiar na nova.",
            peer.fingerprint, true);
    }
    throw FtpCertificateError("O certificado do servidor FTP " + host +
                                  " n\xE3o \xE9 confi\xE1vel: " + reasonText(peer.problem) +
                                  ". Impress\xE3o digital SHA-256: " + peer.fingerprint +
                                  ". Se for a do seu servidor, confie nela nas configura\xE7\xF5"
                                  "es de conex\xE3o.",
                              peer.fingerprint, false);
}

}  // namespace pelicarta
