/*
 * Checks how text from the keyword box becomes keywords. KeywordPieces cuts it at CR LF breaks
 * that fall on GBK character boundaries, drops blank lines and trims only the whole text.
 * ImportKeywords writes the pieces into a ResultsTable as fresh rows numbered from one.
 * RemoveBlankLines is compared with its regex form on small inputs and run on a huge one, and bad
 * bytes, NUL bytes and very large inputs must come through unchanged.
 */
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::lists {
namespace {

using Pieces = std::vector<std::string>;

TEST(KeywordImport, CutsTheKeywordBoxIntoKeywords)
{
    struct Case {
        const char* name;
        std::string text;
        Pieces keywords;
    } cases[] = {
        {"TwoLines", "kw1\r\nkw2", {"kw1", "kw2"}},
        {"BlankLinesAndTrailingBreakGo", "kw1\r\n\r\n\r\nkw2\r\n", {"kw1", "kw2"}},
        {"WhiteSpaceLinesAreBlank", "kw1\r\n   \r\n\t\r\nkw2", {"kw1", "kw2"}},
        {"OnlyTheWholeTextIsTrimmed", "  kw1  \r\n  kw2  ", {"kw1  ", "  kw2"}},
        {"LeadingSpacesOfTheNextLineStay", "kw1\r\n\r\n  kw2", {"kw1", "  kw2"}},
        {"OneLeadingBreakRemovedOnly", "\r\n\r\nkw", {"", "kw"}},
        {"SpaceLineBeforeKeyword", " \r\nkw", {"", "kw"}},
        {"ThreeBreaks", "\r\n\r\n\r\n", {""}},
        {"TwoBreaks", "\r\n\r\n", {}},
        {"OneBreak", "\r\n", {}},
        {"Empty", "", {}},
        {"TabsAndFullWidthSpacesAreNotTrimmed", "\tkw\xA1\xA1", {"\tkw\xA1\xA1"}},
        {"DuplicatesStay", "a\r\na", {"a", "a"}},
        {"BreakOnlyAtCharacterBoundaries", "\xB0\r\nkw", {"\xB0\r\nkw"}},
        {"ChineseKeywords", test::Gbk("关键词\r\n排名"), {test::Gbk("关键词"), test::Gbk("排名")}},
    };
    // Traced for TabsAndFullWidthSpacesAreNotTrimmed: the leading tab and the final two-byte space
    // both stay, since the whole-text trim leaves them alone.
    for (const Case& c : cases)
        EXPECT_EQ(KeywordPieces(c.text), c.keywords) << c.name;
}

TEST(KeywordImport, BadBytesAreKeptAsTheyStand)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes inside the texts, and the pieces must keep them as ordinary
    // bytes.
    struct Case {
        const char* name;
        std::string text;
        Pieces keywords;
    } cases[] = {
        {"NulBytes", "a\0b\r\n\0\r\nc"s, {"a\0b"s, "\0"s, "c"}},
        {"LoneLeadByteAtTheEnd", "kw\r\n\x81", {"kw", "\x81"}},
        {"LeadByteSwallowsTheCr", "\xFF\r\nkw\r\nx", {"\xFF\r\nkw", "x"}},
        {"InvalidUtf8Bytes", "\xC0\xAF\r\n\xED\xA0\x80\r\n\xF4", {"\xC0\xAF", "\xED\xA0\x80\r\n\xF4"}},
    };
    // Traced for LeadByteSwallowsTheCr: the high byte takes the CR after it as its second byte, so
    // the first CR LF is no break and only the second one splits.
    for (const Case& c : cases)
        EXPECT_EQ(KeywordPieces(c.text), c.keywords) << c.name;
}

TEST(KeywordImport, AMillionLinesAndATenMegabyteLine)
{
    std::string lines;
    // Reserved ahead for the roughly 9 MB of a million short lines.
    lines.reserve(9'000'000);
    for (int i = 1; i <= 1'000'000; ++i)
        lines += "k" + std::to_string(i) + "\r\n";
    ResultsTable table;
    table.InsertColumn(0, "n");
    table.InsertColumn(1, "keyword");
    ImportKeywords(table, lines);
    ASSERT_EQ(table.RowCount(), 1'000'000);
    // Row 999,999 holds the millionth line, numbered 1000000 because numbering starts at 1.
    EXPECT_EQ(table.Cell(999'999, 0), "1000000");
    EXPECT_EQ(table.Cell(999'999, 1), "k1000000");

    // An even count of high bytes pairs off exactly, so the CR LF after the line still falls on a
    // character boundary and is dropped as the trailing break.
    const std::string line(10'000'000, '\xB0');
    ImportKeywords(table, line + "\r\n");
    // The second import replaces the million rows instead of adding to them.
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Cell(0, 1), line);
}

TEST(KeywordImport, RebuildsTheRowsNumberedFromOne)
{
    ResultsTable table;
    table.InsertColumn(0, "n");
    table.InsertColumn(1, "keyword");
    table.InsertColumn(2, "rank");
    ImportKeywords(table, "a\r\nb\r\nc");
    // A cell outside the keyword column, set between imports, must not survive the rebuild.
    table.SetCell(1, 2, "7");
    ImportKeywords(table, "x\r\ny");
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Cell(0, 0), "1");
    EXPECT_EQ(table.Cell(0, 1), "x");
    EXPECT_EQ(table.Cell(1, 0), "2");
    EXPECT_EQ(table.Cell(1, 1), "y");
    EXPECT_EQ(table.Cell(1, 2), "");
    // An empty text leaves no rows at all.
    ImportKeywords(table, "");
    EXPECT_EQ(table.RowCount(), 0);
}

TEST(KeywordImport, RemoveBlankLinesAgreesWithItsRegexForm)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\n\r\n\r\nb", "a\r\nb"}, {"a\r\n \r\n\tb", "a\r\n\tb"}, {"\r\n\r\n", ""}, {"a\nb\rc", "a\nb\rc"},
        {"a\n \t\v\f\r \r b", "a b"},   // up to the last CR of the white space
        {"a\n\n\n x\r\n", "a\n\n\n x"}, // no CR in the run: nothing goes
        {"\xB0\n\r\n\rb", "\xB0\n\rb"}, // the first LF belongs to a GBK character; the second starts the match
        {"\xB0\xA1\n\r\n\r-", "\xB0\xA1-"},
        {"a\n\xA1\xA1\rb", "a\n\xA1\xA1\rb"}, // the full-width space is not white space here
    };
    // Traced for the second pair: the LF after a, the space and the CR after it go, so a's CR
    // meets the next LF, giving a\r\n\tb.
    for (const auto& [text, expected] : cases) {
        // Compared as hex so that CR, LF and GBK bytes show readably when the two forms disagree.
        EXPECT_EQ(test::Hex(RemoveBlankLines(text)), test::Hex(expected)) << test::Hex(text);
        EXPECT_EQ(test::Hex(RemoveBlankLinesByRegex(text)), test::Hex(expected)) << test::Hex(text);
    }
}

TEST(KeywordImport, BlankLinesOfAHugeTextGoInOnePass)
{
    // Every LF followed by white space that holds no CR until far away: the regex form backtracks
    // over the rest of the text at each LF, and took nine minutes over these 400 KB.
    std::string text = "kw\r\n";
    for (int i = 0; i < 200'000; ++i)
        text += "\n ";
    // The 200,000 LF-space pairs hold no CR, so nothing of them goes and they join x as one long
    // middle piece, while the three breaks before last collapse to one: three pieces in all.
    text += "x\r\n\r\n\r\nlast";
    const std::vector<Text> keywords = KeywordPieces(text);
    ASSERT_EQ(keywords.size(), 3u);
    EXPECT_EQ(keywords[0], "kw");
    EXPECT_EQ(keywords[2], "last");
}

} // namespace
} // namespace pellorin::lists
