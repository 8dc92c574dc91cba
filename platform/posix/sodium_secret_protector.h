#pragma once
// SecretProtector with libsodium's secret box (XSalsa20-Poly1305) under a
// random 32-byte key of the user, kept in the user's private configuration
// folder: $XDG_CONFIG_HOME/pelicarta, else $HOME/.config/pelicarta (folder
// 0700, file "secret.key" 0600). The key is made on first use; a key file
// that is a link, not a plain file, not the user's own or not 32 bytes long
// is refused.
//
// Protected form: kPrefix followed by the base64 (standard alphabet, padded)
// of the 24-byte nonce and the box. A protected value that cannot be opened
// (another key, damaged text) gives nullopt; so does any value when the key
// file is missing, since opening never creates a key.
#include <array>
#include <optional>
#include <string>

#include "platform/secret_protector.h"

namespace pelicarta {

class SodiumSecretProtector : public SecretProtector {
public:
    static constexpr const char* kPrefix = "{pelicarta-secretbox-1}";

    SodiumSecretProtector();
    ~SodiumSecretProtector() override;
    SodiumSecretProtector(const SodiumSecretProtector&) = delete;
    SodiumSecretProtector& operator=(const SodiumSecretProtector&) = delete;

    std::string protect(const std::string& plain) override;
    bool isProtected(const std::string& stored) override;
    std::optional<std::string> unprotect(const std::string& stored) override;

    // The folder that holds the key file, from the environment.
    static std::string keyFolder();

private:
    // Loads the key, or makes it when `create`; false when there is none.
    bool loadKey(bool create);

    std::array<unsigned char, 32> key_{};
    bool haveKey_ = false;
};

}  // namespace pelicarta
