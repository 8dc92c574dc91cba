/*
 * Checks SodiumSecretProtector against a key folder under XDG_CONFIG_HOME, which KeyHome points at
 * a fresh TempDir for each test. Values must round-trip, and stored forms must be single-line text
 * with a fresh nonce. The key folder and key file must be made private. Values sealed under
 * another key, or damaged, must give nullopt. A key file that is a symlink or too short must make
 * protect throw Error.
 */
#include "platform/posix/sodium_secret_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

// Points the key folder at a fresh TempDir for the test's life.
class KeyHome {
public:
    KeyHome() { ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); }
    ~KeyHome() { ::unsetenv("XDG_CONFIG_HOME"); }
    std::string keyFile() const { return home.path() + "/pelicarta/secret.key"; }
    TempDir home;
};

// Uses lstat so a symlink is judged by itself rather than its target; the mask drops the file-type
// bits and keeps only the permission bits.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(SodiumSecretProtector, RoundTripsAndMakesAPrivateKey) {
    KeyHome keys;
    SodiumSecretProtector p;
    for (const std::string& plain :
         {std::string(), std::string("s3nh@"), std::string("\xE7\xE3o \x80 \0x", 8)}) {
        const std::string stored = p.protect(plain);
        EXPECT_TRUE(p.isProtected(stored));
        // Searching for an empty string always matches at 0, so for the empty value a byte is
        // searched for instead.
        EXPECT_EQ(stored.find(plain.empty() ? "\x01" : plain), std::string::npos);
        EXPECT_EQ(stored.find_first_of("\r\n\"' "), std::string::npos);
        EXPECT_EQ(p.unprotect(stored), plain);
        EXPECT_NE(p.protect(plain), stored) << "a fresh nonce each time";
    }
    EXPECT_EQ(modeOf(keys.home.path() + "/pelicarta"), 0700u);
    EXPECT_EQ(modeOf(keys.keyFile()), 0600u);
    // A second protector of the same user opens the first one's values.
    const std::string stored = p.protect("x");
    EXPECT_EQ(SodiumSecretProtector().unprotect(stored), "x");
}

TEST(SodiumSecretProtector, ValuesItCannotOpenGiveNothing) {
    std::string stored;
    {
        KeyHome first;
        stored = SodiumSecretProtector().protect("senha");
    }
    KeyHome other;
    SodiumSecretProtector p;
    EXPECT_EQ(p.unprotect(stored), std::nullopt) << "no key yet";
    EXPECT_FALSE(::access(other.keyFile().c_str(), F_OK) == 0) << "opening never makes a key";
    p.protect("makes the key");
    EXPECT_EQ(p.unprotect(stored), std::nullopt) << "another key";
    std::string damaged = p.protect("senha");
    // Changes one character near the end, choosing B when it was A, so the value always differs.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    const std::string kPrefix = SodiumSecretProtector::kPrefix;
    // Covers the prefix alone, the prefix with short or unreadable payloads, and text without the
    // prefix.
    for (const std::string& bad :
         {damaged, kPrefix, kPrefix + "!!!", kPrefix + "AAAA", std::string("senha")})
        EXPECT_EQ(p.unprotect(bad), std::nullopt) << bad;
    EXPECT_FALSE(p.isProtected("senha"));
}

TEST(SodiumSecretProtector, RefusesAKeyFileThatIsALinkOrMalformed) {
    KeyHome keys;
    // The folder is made 0755 in advance; the final check shows that the protector tightens it.
    ASSERT_EQ(::mkdir((keys.home.path() + "/pelicarta").c_str(), 0755), 0);
    writeFile(keys.home.path() + "/elsewhere", std::string(32, 'k'));
    ASSERT_EQ(::symlink((keys.home.path() + "/elsewhere").c_str(), keys.keyFile().c_str()), 0);
    EXPECT_THROW(SodiumSecretProtector().protect("x"), Error);
    ::unlink(keys.keyFile().c_str());
    writeFile(keys.keyFile(), "short");
    EXPECT_THROW(SodiumSecretProtector().protect("x"), Error);
    EXPECT_EQ(modeOf(keys.home.path() + "/pelicarta"), 0700u) << "the folder is made private";
}

}  // namespace
}  // namespace pelicarta::test
