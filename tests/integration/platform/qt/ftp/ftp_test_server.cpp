/*
 * Starts and reads back the servers and certificates the FTP integration tests use. startPyftpdlib
 * runs ftp_server.py with a user, password and home. startScripted writes a script into a
 * temporary directory and points ftp_scripted.py at a command log there; finishAndLog reads that
 * log, so it needs startScripted first. makeSelfSignedCertificate makes a key and certificate with
 * openssl, and certificateFingerprint hashes a certificate read from a PEM file.
 */
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/ftp/ftp_certificate_check.h"
#include "platform/qt/qt_text.h"

namespace pelicarta::test {

void FtpTestServer::startPyftpdlib(const std::string& user, const std::string& password,
                                   const std::string& home,
                                   const std::vector<std::string>& options) {
    std::vector<std::string> args{"--user", user, "--password", password,
                                  "--home", home, "--port",     "0"};
    // Extra options come after the fixed arguments, so {"--read-limit", "65536"} ends the command
    // line.
    args.insert(args.end(), options.begin(), options.end());
    server_.start("ftp_server.py", args);
}

void FtpTestServer::startScripted(const std::string& script, const TempDir& dir) {
    dir.write("script.txt", script);
    logPath_ = dir.file("commands.log");
    server_.start("ftp_scripted.py", {dir.file("script.txt"), logPath_});
}

std::vector<std::string> FtpTestServer::finishAndLog() {
    // A server that does not end in 15 s only records a failure; the log is still read and
    // returned.
    EXPECT_TRUE(server_.waitForExit(15000)) << "scripted server did not end";
    std::vector<std::string> lines;
    std::istringstream in(readFile(logPath_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string makeSelfSignedCertificate(const TempDir& dir, const std::string& name) {
    const std::string pem = dir.file(name + ".pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (const char* arg :
         {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-days", "2", "-subj", "/CN=localhost", "-keyout"})
        args << QString::fromLatin1(arg);
    // openssl writes the key to the .pem path and the certificate to the same path plus ".crt".
    args << pathToQString(pem) << QStringLiteral("-out") << pathToQString(pem + ".crt");
    openssl.start(QStringLiteral("openssl"), args);
    const bool made = openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    EXPECT_TRUE(made) << "openssl could not make a certificate: "
                      << openssl.readAll().toStdString();
    // Rewrites the .pem as the key followed by the certificate, so the returned path holds both.
    dir.write(name + ".pem", readFile(pem) + readFile(pem + ".crt"));
    return pem;
}

std::string certificateFingerprint(const std::string& pemPath) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pathToQString(pemPath));
    if (certificates.isEmpty()) {
        ADD_FAILURE() << "no certificate in " << pemPath;
        return {};
    }
    // Only the first certificate in the file is hashed, and its raw SHA-256 bytes go to
    // fingerprintOfDigest.
    const QByteArray digest = certificates.first().digest(QCryptographicHash::Sha256);
    return fingerprintOfDigest(
        std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())));
}

}  // namespace pelicarta::test
