/*
 * Seals and opens secrets with libsodium's secret box under a per-user key file. protect loads or
 * creates the key, then returns the prefix plus base64 of nonce followed by box; unprotect checks
 * prefix and length, loads the key without creating it, and opens the box. After the first success
 * loadKey returns early, so the key is read once per object and kept until the destructor wipes
 * it. The folder and file checks turn links, foreign owners and wrong sizes into Error.
 */
#include "platform/posix/sodium_secret_protector.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/errors.h"

namespace pelicarta {

namespace {

constexpr const char* kKeyFile = "secret.key";

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Makes `path` a folder of the user with owner-only rights, or refuses it.
void ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create " + path + ": " + std::strerror(errno));
    struct stat st {};
    // lstat, not stat, so a link in the folder's place is refused rather than followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw Error("refusing key folder " + path);
    // The mask 07777 also catches setuid, setgid and sticky bits, so a mode of 0755 or 01700 is
    // reset to 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        throw Error("cannot restrict " + path + ": " + std::strerror(errno));
}

// Reads the key file; false when it does not exist.
bool readKeyFile(const std::string& path, unsigned char* key) {
    // With O_NOFOLLOW a link fails to open with an error other than ENOENT, so it throws rather
    // than counting as absent.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw Error("cannot open key file " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    // The size must equal the key length and one read must fill it; a short file, a long one or a
    // partial read is refused.
    const bool fine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                      st.st_size == crypto_secretbox_KEYBYTES &&
                      ::read(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
    ::close(fd);
    if (!fine) throw Error("refusing key file " + path);
    return true;
}

// Writes a new key under a unique name, then links it into place: the key
// file never exists half-written, and of two processes racing, one key wins.
void createKeyFile(const std::string& folder, const std::string& path) {
    std::string temporary = folder + "/.secret.key.XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) throw Error("cannot create key in " + folder + ": " + std::strerror(errno));
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    // fsync comes before linking, so the file that appears under the final name holds the whole
    // key.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) &&
                         ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    // EEXIST means another process linked its key first; the caller then reads back that key
    // instead.
    const bool linked =
        written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    if (!linked) throw Error("cannot write key file " + path);
}

}  // namespace

SodiumSecretProtector::SodiumSecretProtector() {
    if (sodium_init() < 0) throw Error("libsodium cannot start");
}

SodiumSecretProtector::~SodiumSecretProtector() { sodium_memzero(key_.data(), key_.size()); }

std::string SodiumSecretProtector::keyFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are invalid by the XDG rules and ignored.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/pelicarta";
    const std::string home = homeFolder();
    if (home.empty()) throw Error("no home folder for the key file");
    return home + "/.config/pelicarta";
}

bool SodiumSecretProtector::loadKey(bool create) {
    if (haveKey_) return true;
    const std::string folder = keyFolder();
    const std::string path = folder + "/" + kKeyFile;
    // Only protect passes true: unprotect never creates, so a missing key means nothing can be
    // opened.
    if (create) {
        const std::size_t slash = folder.rfind('/');
        // Makes the parent (~/.config for ~/.config/pelicarta) with 0700 when missing; an existing
        // parent is left untouched.
        if (slash > 0 && ::mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("cannot create " + folder.substr(0, slash) + ": " + std::strerror(errno));
        ensurePrivateFolder(folder);
        if (!readKeyFile(path, key_.data())) {
            createKeyFile(folder, path);
            // Read back rather than kept from creation, since after a race the linked file may
            // hold another process's key.
            if (!readKeyFile(path, key_.data())) throw Error("key file vanished: " + path);
        }
    } else if (!readKeyFile(path, key_.data())) {
        return false;
    }
    haveKey_ = true;
    return true;
}

// Layout: 24-byte nonce, then 16-byte MAC and cipher text; a 5-byte secret gives 45 bytes, which
// base64 turns into 60 characters.
std::string SodiumSecretProtector::protect(const std::string& plain) {
    loadKey(true);
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    // A fresh random nonce per call, so the same secret protects to different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key_.data());
    // The encoded length counts a terminating NUL, which the resize below removes.
    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

bool SodiumSecretProtector::isProtected(const std::string& stored) {
    return stored.rfind(kPrefix, 0) == 0;
}

std::optional<std::string> SodiumSecretProtector::unprotect(const std::string& stored) {
    if (!isProtected(stored)) return std::nullopt;
    const std::string text = stored.substr(std::strlen(kPrefix));
    // A value with the prefix but nothing after it cannot hold a box.
    if (text.empty()) return std::nullopt;
    std::vector<unsigned char> sealed(text.size());
    std::size_t length = 0;
    // Decoded bytes never exceed the text's length; fewer than nonce plus MAC (40 bytes) cannot
    // hold a box.
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // A refused key folder or file reads as unopenable rather than throwing.
    try {
        if (!loadKey(false)) return std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
    const unsigned char* nonce = sealed.data();
    const std::size_t boxLength = length - crypto_secretbox_NONCEBYTES;
    // boxLength covers MAC and cipher text; 45 decoded bytes give a box of 21 and a plain text of
    // 21 - 16 = 5 bytes.
    std::string plain(boxLength - crypto_secretbox_MACBYTES, '\0');
    // A wrong key or altered bytes fail here, both reported as nullopt.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, boxLength, nonce,
                                   key_.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace pelicarta
