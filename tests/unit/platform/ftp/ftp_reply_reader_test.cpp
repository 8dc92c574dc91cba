/*
 * Tests FtpReplyReader, fed raw control-connection bytes in pieces of any size, with whole replies
 * handed out through take(). A reply is one line holding a three-digit code with a space or
 * nothing after it. It may instead be a block opened by the code and "-" and closed only by a line
 * with that code and a space. CR LF and bare LF both end lines. A malformed line throws
 * FtpReplyFormatError, and every feed is refused after that until reset(). Limits bound the line
 * length and the lines in a block.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ftp/ftp_reply_reader.h"

namespace pelicarta {
namespace {

struct Expected {
    int code;
    std::vector<std::string> lines;
};

struct StreamCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after the other
    std::vector<Expected> replies;
    // Whether bytes of an unfinished reply are still held after the last piece.
    bool partialAfter = false;
};

// Case names, not bytes, in test output.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Drains take() after each piece, so one piece that finishes two replies yields both, in order.
std::vector<FtpReply> feedAll(FtpReplyReader& reader, const std::vector<std::string>& pieces) {
    std::vector<FtpReply> out;
    for (const std::string& piece : pieces) {
        reader.feed(piece);
        while (auto reply = reader.take()) out.push_back(*reply);
    }
    return out;
}

class ReplyStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(ReplyStreams, CutIntoReplies) {
    const StreamCase& c = GetParam();
    FtpReplyReader reader;
    const std::vector<FtpReply> got = feedAll(reader, c.pieces);
    ASSERT_EQ(got.size(), c.replies.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, c.replies[i].code) << "reply " << i;
        EXPECT_EQ(got[i].lines, c.replies[i].lines) << "reply " << i;
    }
    EXPECT_EQ(reader.partial(), c.partialAfter);
}

// Pieces cut anywhere, even inside the code or between CR and LF, must give the same replies as
// one read.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyStreams,
    testing::Values(
        StreamCase{"SingleLine", {"220 Ready.\r\n"}, {{220, {"220 Ready."}}}},
        StreamCase{"BareLf", {"331 Password?\n"}, {{331, {"331 Password?"}}}},
        StreamCase{"CodeOnly", {"200\r\n"}, {{200, {"200"}}}},
        StreamCase{
            "TwoInOneRead", {"200 ok\r\n215 UNIX\r\n"}, {{200, {"200 ok"}}, {215, {"215 UNIX"}}}},
        StreamCase{"SplitAcrossReads", {"22", "0 Rea", "dy.\r", "\n"}, {{220, {"220 Ready."}}}},
        StreamCase{"ByteByByte",
                   {"2", "5", "7", " ", "\"", "/", "\"", "\r", "\n"},
                   {{257, {"257 \"/\""}}}},
        StreamCase{"Incomplete", {"226 Transfer comp"}, {}, true},
        StreamCase{"MultiLine",
                   {"230-Welcome\r\n230-Second\r\n230 Logged in.\r\n"},
                   {{230, {"230-Welcome", "230-Second", "230 Logged in."}}}},
        // Inner lines may start with anything, even another code and a space.
        StreamCase{"InnerLinesWithOtherCodes",
                   {"220-Hello\r\n 220 indented\r\n550 not the end\r\n220-still inside\r\nplain "
                    "text\r\n220 End\r\n"},
                   {{220,
                     {"220-Hello", " 220 indented", "550 not the end", "220-still inside",
                      "plain text", "220 End"}}}},
        StreamCase{"MultiLineBareLfAndSplit",
                   {"211-Fea", "tures:\n MDTM\n211", " End\n"},
                   {{211, {"211-Features:", " MDTM", "211 End"}}}},
        StreamCase{"MultiLineOpen", {"230-Welcome\r\n230-more\r\n"}, {}, true},
        StreamCase{"EmptyInnerLine", {"220-a\r\n\r\n220 b\r\n"}, {{220, {"220-a", "", "220 b"}}}},
        StreamCase{"SameCodeNoSpaceIsInner",
                   {"220-a\r\n220\r\n220 b\r\n"},
                   {{220, {"220-a", "220", "220 b"}}}},
        StreamCase{"HighBytesKept", {"550 N\xE3o h\xE1.\r\n"}, {{550, {"550 N\xE3o h\xE1."}}}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(ReplyText, JoinsLinesWithCrLfAndKeepsTheCode) {
    FtpReplyReader reader;
    reader.feed("550-Permission\n550 denied.\r\n");
    const auto reply = reader.take();
    ASSERT_TRUE(reply);
    // Lines are joined with CRLF even where the input used bare LF, and nothing follows the last
    // line.
    EXPECT_EQ(reply->text(), "550-Permission\r\n550 denied.");
}

struct BadCase {
    const char* name;
    std::string bytes;
    const char* message;  // part of the error text
};

// Case names, not bytes, in test output.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadStreams : public testing::TestWithParam<BadCase> {};

TEST_P(BadStreams, FailClearlyAndStayFailed) {
    const BadCase& c = GetParam();
    FtpReplyReader reader;
    try {
        reader.feed(c.bytes);
        FAIL() << "no error";
    } catch (const FtpReplyFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(reader.take());
    // A well-formed reply is refused too, with nothing queued for take(), until reset().
    EXPECT_THROW(reader.feed("200 ok\r\n"), FtpReplyFormatError);
}

// The text quotes the offending line, shortened as the 16-byte "HTTP/1.1 400 Bad" shows, with NUL
// bytes written as escapes. A good reply before the bad line does not save the stream.
INSTANTIATE_TEST_SUITE_P(
    Table, BadStreams,
    testing::Values(BadCase{"Garbage", "HTTP/1.1 400 Bad Request\r\n",
                            "Resposta FTP inv\xE1lida: \"HTTP/1.1 400 Bad\""},
                    BadCase{"NulInsteadOfCode", std::string("\0\0\0 hi\r\n", 8), "\\x00\\x00\\x00"},
                    BadCase{"TwoDigits", "22 Ready\r\n", "Resposta FTP inv\xE1lida"},
                    BadCase{"CodeGluedToText", "220Ready\r\n", "Resposta FTP inv\xE1lida"},
                    BadCase{"EmptyLine", "\r\n", "Resposta FTP inv\xE1lida"},
                    BadCase{"GarbageAfterAGoodReply", "200 ok\r\nxyz\r\n",
                            "Resposta FTP inv\xE1lida: \"xyz\""}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// 256 pieces of 4096 are 1 MiB. The throw must come within the first 64 KiB, so the reader fails
// on the held length and does not wait for a line end.
TEST(ReplyBounds, LineOfOneMegabyteFailsBeforeItIsAllHeld) {
    FtpReplyReader reader;
    const std::string piece(4096, 'x');
    std::size_t fed = 0;
    EXPECT_THROW(
        {
            reader.feed("220 ");
            for (int i = 0; i < 256; ++i, fed += piece.size()) reader.feed(piece);
        },
        FtpReplyFormatError);
    EXPECT_LE(fed, 64u * 1024u);
}

// The limit is on the line without its ending: "220 " plus limit - 4 letters is 65536 bytes and
// passes; one letter more fails.
TEST(ReplyBounds, LineAtTheLimitPassesOneByteMoreFails) {
    const std::size_t limit = 64 * 1024;
    FtpReplyReader reader;
    reader.feed("220 " + std::string(limit - 4, 'a') + "\r\n");
    const auto reply = reader.take();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines[0].size(), limit);

    FtpReplyReader over;
    EXPECT_THROW(over.feed("220 " + std::string(limit - 3, 'a') + "\r\n"), FtpReplyFormatError);
}

TEST(ReplyBounds, EndlessContinuationLinesFail) {
    // Limits takes the line length first and the block's line count second; the cap of 50 trips
    // long before the 10000 feeds end.
    FtpReplyReader reader(FtpReplyReader::Limits{64 * 1024, 50});
    reader.feed("220-start\r\n");
    try {
        for (int i = 0; i < 10000; ++i) reader.feed("220-more\r\n");
        FAIL() << "no error";
    } catch (const FtpReplyFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("mais de 50 linhas"), std::string::npos) << e.what();
    }
}

TEST(ReplyBounds, DefaultContinuationCapHolds) {
    FtpReplyReader reader;
    reader.feed("220-start\r\n");
    std::string block;
    for (int i = 0; i < 2000; ++i) block += "220-more\r\n";
    // The default cap is below 2001 lines and is enforced within a single feed.
    EXPECT_THROW(reader.feed(block), FtpReplyFormatError);
}

TEST(ReplyReset, ClearsFailureAndHeldBytes) {
    FtpReplyReader reader;
    EXPECT_THROW(reader.feed("bad\r\n"), FtpReplyFormatError);
    // reset clears the failed state and, the second time, a half-read block, so partial() is false
    // and a plain reply reads again.
    reader.reset();
    reader.feed("230-half\r\n");
    reader.reset();
    EXPECT_FALSE(reader.partial());
    reader.feed("200 ok\r\n");
    const auto reply = reader.take();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200);
}

}  // namespace
}  // namespace pelicarta
