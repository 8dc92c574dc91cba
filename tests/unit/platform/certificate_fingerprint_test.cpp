/*
 * Checks that normalFingerprint accepts 64 hex digits in either case, grouped by colons, spaces or
 * nothing. It returns them as upper-case colon-separated pairs, or an empty string for any other
 * count or a non-hex character. fingerprintOfDigest writes raw bytes in the same form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/certificate_fingerprint.h"

namespace pelicarta {
namespace {

const std::string kFp = "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:"
                        "88:99:AA:BB:CC:DD:EE:FF";

TEST(Fingerprint, NormalFormOrNothing) {
    EXPECT_EQ(normalFingerprint(kFp), kFp);
    EXPECT_EQ(normalFingerprint("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF"),
              kFp);
    EXPECT_EQ(
        normalFingerprint(" 00 11:22 33445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF"),
        kFp);
    EXPECT_EQ(normalFingerprint(kFp.substr(3)), "");
    EXPECT_EQ(normalFingerprint(kFp + ":00"), "");
    EXPECT_EQ(normalFingerprint("G" + kFp.substr(1)), "");
    EXPECT_EQ(normalFingerprint(""), "");
    EXPECT_EQ(fingerprintOfDigest(std::string("\x00\x0F\xA0\xFF", 4)), "00:0F:A0:FF");
}

}  // namespace
}  // namespace pelicarta
