#pragma once
#include <optional>
#include <string>

namespace pelicarta {

// Protects a secret that is stored in the settings file (the FTP password,
// the access-code prefix).
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected text form of `plain`. Throws pelicarta::Error when it cannot.
    virtual std::string protect(const std::string& plain) = 0;
    // Whether `stored` has the protected form at all.
    virtual bool isProtected(const std::string& stored) = 0;
    // The plain secret of a protected value; nullopt when it cannot be opened
    // (damaged, or protected with another key).
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
};

}  // namespace pelicarta
