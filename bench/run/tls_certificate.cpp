/*
 * Makes the FTPS server's certificate by running the openssl command line, then reads it back
 * through Qt to give its SHA-256 fingerprint, formatted by fingerprintOfDigest from the FTP
 * certificate check's header.
 */
#include "bench/run/tls_certificate.h"

#include <QCryptographicHash>
#include <QSslCertificate>

#include <cstdlib>
#include <stdexcept>

#include "platform/ftp/ftp_certificate_check.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::bench {

std::string makeSelfSignedCertificate(const std::string& dir) {
    const std::string key = dir + "/key.pem", crt = dir + "/crt.pem", pem = dir + "/server.pem";
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=localhost -keyout '" +
        key + "' -out '" + crt + "' 2>/dev/null";
    // Only the shell's exit status is checked, e.g. nonzero when openssl is missing; its stderr
    // went to /dev/null, so the exception carries no detail.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a certificate");
    // The key comes first and the certificate after it in server.pem; key.pem and crt.pem stay in
    // dir.
    test::writeFile(pem, test::readFile(key) + test::readFile(crt));
    return pem;
}

std::string certificateFingerprint(const std::string& pemPath) {
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(QString::fromStdString(pemPath));
    // fromPath gives an empty list for a missing or unreadable file; only the first certificate
    // found is fingerprinted.
    if (certificates.isEmpty()) throw std::runtime_error("no certificate in " + pemPath);
    const QByteArray digest = certificates.first().digest(QCryptographicHash::Sha256);
    return fingerprintOfDigest(
        std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())));
}

}  // namespace pelicarta::bench
