/*
 * Checks how a gallery listing reply becomes lines, entries and table rows. splitReplyLines treats
 * CR, LF and CRLF as line ends, drops blank lines and stops at the first NUL. readGalleryReply
 * reads each line as TAB-separated code, date and description. It appends one entry per accepted
 * line to the caller's list and replaces the table's rows with that reply's rows. A reply with
 * more than kMaxGalleryLines lines throws kGalleryListTooLong and leaves the list and the previous
 * rows as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/gallery_reply.h"
#include "gallery/reply_lines.h"
#include "platform/errors.h"

namespace pelicarta {
namespace {

using Lines = std::vector<std::string>;

// A literal with NUL bytes in it, whole.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the literal's terminating NUL, so N - 1 keeps every byte before it, embedded NULs
    // included; a string built from the pointer alone would stop at the first NUL.
    return std::string(literal, N - 1);
}
using Items = std::vector<GalleryItem>;

TEST(ReplyLines, EndingsBlankLinesAndNul) {
    struct Case {
        std::string body;
        Lines lines;
    };
    // A NUL ends the reading: "a\nb\0c\nd" gives only a and b, and a body opening with NUL gives
    // nothing; whitespace alone still counts as a line.
    const Case cases[] = {
        {"", {}},
        {"\r\n\n\r\r\n", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\n\r\n\r\nb", {"a", "b"}},
        {bytes("a\nb\0c\nd"), {"a", "b"}},
        {bytes("\0a"), {}},
        {" \t ", {" \t "}},
    };
    for (const auto& c : cases) {
        const auto views = splitReplyLines(c.body);
        // The views are copied into strings so the comparison is by content.
        EXPECT_EQ(Lines(views.begin(), views.end()), c.lines) << c.body;
    }
}

// One reply body, with either the entries it must give or, when error is set, the exception text
// it must raise and no entries.
struct ReplyCase {
    const char* what;
    std::string body;
    Items items;
    const char* error = nullptr;  // the whole reply refused with this text
};

// reserve sizes the string once, which matters for the 16 MiB case: 2 bytes times 8 << 20 repeats.
std::string repeated(const std::string& line, std::size_t times) {
    std::string out;
    out.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += line;
    return out;
}

// A fresh entry list each time, so the caller sees only what this one reply appended.
Items read(const std::string& body, GalleryTable& table) {
    Items items;
    readGalleryReply(body, table, items);
    return items;
}

TEST(GalleryReply, Bodies) {
    // Descriptions are cut at 60 bytes, so a longer one must come back equal to this string.
    const std::string sixty(60, 'x');
    // 59 ASCII bytes and then "ã": the cut leaves the lead byte alone.
    const std::string cutInside = std::string(59, 'y') + "\xC3\xA3" + "z";
    // A code may have leading spaces, a sign and decimal digits within 32 bits; hex forms, a
    // trailing space, letters, values such as 2147483648, or a BOM before the first code drop that
    // line only. A line without TAB is code 0 with the whole line as description. For cutInside
    // the description is 59 y, C3, A3, z; the cut at 60 keeps 59 y plus a lone lead byte, so it
    // comes back empty, like the Latin-1 case. Blank lines do not count toward kMaxGalleryLines.
    const ReplyCase cases[] = {
        {"empty body", "", {}},
        {"blank lines only", "\r\n\r\n\n", {}},
        {"three fields", "12\t2008-01-02\tPraia\r\n", {{"Praia", 12}}},
        {"last line without ending", "1\td\tA\r\n2\td\tB", {{"A", 1}, {"B", 2}}},
        {"blank lines between", "1\td\tA\r\n\r\n\r\n2\td\tB\r\n", {{"A", 1}, {"B", 2}}},
        {"LF and CR endings", "1\td\tA\n2\td\tB\r3\td\tC", {{"A", 1}, {"B", 2}, {"C", 3}}},
        {"NUL ends the list", bytes("1\td\tA\n2\td\t\0B\n3\td\tC"), {{"A", 1}, {"", 2}}},
        {"no TAB: code 0, whole line", "Sem codigo", {{"Sem codigo", 0}}},
        {"no TAB: 60 bytes of it", sixty + "tail", {{sixty, 0}}},
        {"one TAB", "7\tDescricao", {{"Descricao", 7}}},
        {"empty code field", "\td\tA", {{"A", 0}}},
        {"extra TABs stay", "5\td\tA\tB\tC", {{"A\tB\tC", 5}}},
        {"empty description", "5\td\t", {{"", 5}}},
        {"letters drop the line", "1\td\tA\n1a\td\tB\nabc\td\tC\n3\td\tD", {{"A", 1}, {"D", 3}}},
        {"hexadecimal drops the line",
         "$10\td\tA\n0x10\td\tB\nx10\td\tC\n0xA\td\tD\n$FFFFFFFF\td\tE\n-$1\td\tF\n16\td\tG",
         {{"G", 16}}},
        {"trailing space drops the line", "12 \td\tA\n4\td\tB", {{"B", 4}}},
        {"leading spaces and sign",
         "  12\td\tA\n-3\td\tB\n+4\td\tC",
         {{"A", 12}, {"B", -3}, {"C", 4}}},
        {"out of range",
         "2147483648\td\tA\n-2147483649\td\tB\n2147483647\td\tC\n-2147483648\td\tD",
         {{"C", 2147483647}, {"D", INT32_MIN}}},
        {"BOM drops the first line",
         "\xEF\xBB\xBF"
         "1\td\tA\r\n2\td\tB",
         {{"B", 2}}},
        {"cut at 60 bytes", "9\td\t" + sixty + "more", {{sixty, 9}}},
        {"cut inside a character", "9\td\t" + cutInside, {{"", 9}}},
        {"Latin-1 accents", "3\td\tS\xE3o Paulo", {{"", 3}}},
        {"UTF-8 accents", "3\td\tA\xC3\xA7\xC3\xA3o \xC3\x89pica", {{"Acao Epica", 3}}},
        {"ordinal signs stay", "3\td\t1\xC2\xAA e 2\xC2\xBA", {{"1\xAA e 2\xBA", 3}}},
        {"duplicates keep order", "4\td\tA\n4\td\tA\n1\td\tB", {{"A", 4}, {"A", 4}, {"B", 1}}},
        {"as many lines as a list may have", repeated("1\td\tA\r\n", kMaxGalleryLines) + "\r\n\r\n",
         Items(kMaxGalleryLines, {"A", 1})},
        {"one line too many",
         repeated("1\td\tA\r\n", kMaxGalleryLines + 1),
         {},
         kGalleryListTooLong},
        {"16 MiB of one-digit lines", repeated("1\n", 8 << 20), {}, kGalleryListTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GalleryTable table;
        // Every case starts from a table holding one row with code 9, so a refused reply can be
        // shown to leave the previous rows in place.
        read("9\td\tAnterior", table);
        Items items;
        if (c.error) {
            try {
                readGalleryReply(c.body, table, items);
                // ADD_FAILURE does not return, so the remaining cases still run; FAIL would leave
                // the whole loop.
                ADD_FAILURE() << "read";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            // Nothing is appended on refusal, not even the valid lines read before the limit was
            // passed.
            EXPECT_TRUE(items.empty());
            ASSERT_EQ(table.rows().size(), 1u) << "the rows of the last list stay";
            EXPECT_EQ(table.rows()[0].Codigo, 9);
            continue;
        }
        readGalleryReply(c.body, table, items);
        EXPECT_EQ(items, c.items);
        // An accepted reply, even an empty one, leaves the table open with one row per accepted
        // line.
        ASSERT_TRUE(table.isOpen());
        EXPECT_EQ(table.rows().size(), c.items.size());
    }
}

// Rows keep the fields raw: a missing code stays empty rather than 0, and the description keeps
// its multi-byte bytes, cut to 60 of its 66. The field "data" leaves Data empty, extra TABs stay
// in the description, and the line coded "bad" gets no row.
TEST(GalleryReply, TableRowsKeepTheBytesAsReceived) {
    GalleryTable table;
    const std::string description = "Ca\xC3\xA7"
                                    "a " +
                                    std::string(60, 'z');
    read("\tdata\t" + description + "\n-7\td\tx\ty\nbad\td\tz", table);
    ASSERT_EQ(table.rows().size(), 2u);
    EXPECT_FALSE(table.rows()[0].Codigo.has_value());
    EXPECT_EQ(table.rows()[0].Descricao, description.substr(0, 60));
    EXPECT_FALSE(table.rows()[0].Data.has_value());
    EXPECT_EQ(table.rows()[1].Codigo, -7);
    EXPECT_EQ(table.rows()[1].Descricao, "x\ty");
}

TEST(GalleryReply, EachReplyReplacesTheRows) {
    GalleryTable table;
    Items items;
    readGalleryReply("1\td\tA\n2\td\tB", table, items);
    readGalleryReply("3\td\tC", table, items);
    // Rows from the first reply are gone, not merged with the second's.
    ASSERT_EQ(table.rows().size(), 1u);
    EXPECT_EQ(table.rows()[0].Codigo, 3);
    // The entry list is appended to; emptying it is the box's business.
    EXPECT_EQ(items, (Items{{"A", 1}, {"B", 2}, {"C", 3}}));
}

}  // namespace
}  // namespace pelicarta
