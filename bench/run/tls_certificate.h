#pragma once
// A self-signed certificate for the benchmarks' FTPS server, made by openssl.
#include <string>

namespace pelicarta::bench {

// Writes the key and the certificate into one PEM file in `dir`; returns its path.
std::string makeSelfSignedCertificate(const std::string& dir);
// The certificate's SHA-256 fingerprint, "AB:CD:...".
std::string certificateFingerprint(const std::string& pemPath);

}  // namespace pelicarta::bench
