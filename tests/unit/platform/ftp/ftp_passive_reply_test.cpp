/*
 * Table tests for the passive-mode reply parsers. PASV takes six comma-separated numbers after the
 * code, with or without parentheses: four address bytes and a port of p1 * 256 + p2. EPSV takes
 * the port between three equal delimiters and a closing one. Either gives nothing when a number is
 * missing, extra, empty, over 255 or 65535, written with a leading zero, or when the port is 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/ftp/ftp_passive_reply.h"

namespace pelicarta {
namespace {

struct PasvCase {
    const char* line;
    // An empty address means the line must be refused.
    std::optional<FtpDataAddress> address;
};

void PrintTo(const PasvCase& c, std::ostream* os) { *os << c.line; }

FtpDataAddress address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                       std::uint16_t port) {
    FtpDataAddress out;
    out.ipv4 = {a, b, c, d};
    out.port = port;
    return out;
}

class PasvReplies : public testing::TestWithParam<PasvCase> {};

TEST_P(PasvReplies, GiveTheAddressOrNothing) {
    const std::optional<FtpDataAddress> got = parsePasvReply(GetParam().line);
    ASSERT_EQ(got.has_value(), GetParam().address.has_value());
    if (!got) return;
    EXPECT_EQ(got->ipv4, GetParam().address->ipv4);
    EXPECT_EQ(got->port, GetParam().address->port);
}

// 200 * 256 + 13 is 51213; 4,1 is 1025; 255,255 is 65535. 0,0 would be port 0 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, PasvReplies,
    testing::Values(PasvCase{"227 Entering Passive Mode (127,0,0,1,200,13).",
                             address(127, 0, 0, 1, 200 * 256 + 13)},
                    PasvCase{"227 Entering Passive Mode (10,0,0,5,0,21)", address(10, 0, 0, 5, 21)},
                    PasvCase{"227 =192,168,1,2,4,1", address(192, 168, 1, 2, 1025)},
                    PasvCase{"227 Entering Passive Mode 255,255,255,255,255,255",
                             address(255, 255, 255, 255, 65535)},
                    // the code's digits are not part of the address
                    PasvCase{"227 Mode 1 (1,2,3,4,5,6)", address(1, 2, 3, 4, 5 * 256 + 6)},
                    PasvCase{"227 Entering Passive Mode", std::nullopt},
                    PasvCase{"227 (127,0,0,1,200)", std::nullopt},
                    PasvCase{"227 (127,0,0,1,200,13,7)", std::nullopt},
                    PasvCase{"227 (256,0,0,1,200,13)", std::nullopt},
                    PasvCase{"227 (127,0,0,1,0,0)", std::nullopt},
                    PasvCase{"227 (127,0,0,1,0200,13)", std::nullopt},
                    PasvCase{"227 (127,,0,1,200,13)", std::nullopt},
                    PasvCase{"227", std::nullopt}));

struct EpsvCase {
    const char* line;
    std::optional<std::uint16_t> port;
};

void PrintTo(const EpsvCase& c, std::ostream* os) { *os << c.line; }

class EpsvReplies : public testing::TestWithParam<EpsvCase> {};

TEST_P(EpsvReplies, GiveThePortOrNothing) {
    // Comparing the optionals checks presence and value together.
    EXPECT_EQ(parseEpsvReply(GetParam().line), GetParam().port);
}

// Any delimiter character works if it repeats: "(!!!1!)" gives 1. Filled-in fields, a wrong
// closing delimiter or a missing one are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, EpsvReplies,
    testing::Values(
        EpsvCase{"229 Entering Extended Passive Mode (|||6446|)", 6446},
        EpsvCase{"229 ok (!!!1!)", 1}, EpsvCase{"229 (|||65535|)", 65535},
        EpsvCase{"229 (|||65536|)", std::nullopt}, EpsvCase{"229 (|||0|)", std::nullopt},
        EpsvCase{"229 (|||123456|)", std::nullopt}, EpsvCase{"229 (||6446|)", std::nullopt},
        EpsvCase{"229 (|||6446!)", std::nullopt}, EpsvCase{"229 (|||6446|", std::nullopt},
        EpsvCase{"229 (|1|1|6446|)", std::nullopt}, EpsvCase{"229 (1116446|)", std::nullopt},
        EpsvCase{"229 Entering Extended Passive Mode", std::nullopt}));

}  // namespace
}  // namespace pelicarta
