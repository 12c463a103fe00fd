/*
 * Table-driven tests of FindText, TextBetween and CountLiteral over GBK byte strings. Positions
 * are 1-based and -1 means not found. A match counts only where a character begins: a lead byte
 * takes the next byte as its trail, while 0x80 and ASCII stand alone. Without case, ASCII letters
 * and GBK letters fold, but bytes inside a character never do. A last test slides a needle over
 * every offset of a long text.
 */
#include "text/TextSearch.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::text {
namespace {

using test::Gbk;

// start is 1-based and anything below one means the beginning; expected is the 1-based match
// position or -1.
struct FindCase {
    const char* name;
    std::string text;
    std::string needle;
    long long start;
    bool caseSensitive;
    long long expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> { };

TEST_P(FindTextTest, FindsAtCharacterBoundaries)
{
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(c.text, c.needle, c.start, c.caseSensitive), c.expected) << test::Hex(c.text);
}

// 1000 bytes of 0xB0 form 500 two-byte characters, so a following 'a' starts a character at
// position 1001. One more 0xB0 makes that 'a' a trail byte, which gives -1.
const std::string kLeads1000(1000, '\xB0');

// Each case's name states the rule it checks, and the last lambda turns the name into the gtest
// case name.
INSTANTIATE_TEST_SUITE_P(Cases, FindTextTest,
    ::testing::Values(FindCase{"Plain", "abcdef", "cd", 0, true, 3},
        FindCase{"StartSkipsBytes", "abcabc", "abc", 2, true, 4}, FindCase{"StartAtMatch", "abcdef", "cd", 3, true, 3},
        FindCase{"StartBehindMatch", "abcdef", "cd", 4, true, -1},
        FindCase{"StartBelowOneMeansBeginning", "abc", "a", -7, true, 1},
        FindCase{"StartBehindEnd", "abc", "c", 4, true, -1},
        FindCase{"EmptyNeedleIsAtOneEvenWithLaterStart", "abcdef", "", 5, true, 1},
        FindCase{"EmptyNeedleInEmptyText", "", "", 0, true, -1},
        FindCase{"EmptyNeedleStartBehindEnd", "abc", "", 4, true, -1},
        FindCase{"NeedleLongerThanText", "ab", "abc", 0, true, -1},
        FindCase{"CaseIgnored", "xABCx", "abc", 0, false, 2}, FindCase{"CaseRespected", "xABCx", "abc", 0, true, -1},
        FindCase{"CaseIgnoredOnlyForAsciiLetters", "x[Y", "{y", 0, false, -1},
        FindCase{"SecondByteOfCharacterIsSkipped", Gbk("中") + "a",
            "\xD0"
            "a",
            0, true, -1},
        FindCase{"TrailByteEqualToNeedleIsSkipped",
            "\xB0"
            "aa",
            "a", 0, true, 3},
        FindCase{"TrailByteSkippedWithoutCase",
            "\xB0"
            "Aa",
            "a", 0, false, 3},
        FindCase{"ByteEightyStartsACharacter",
            "\x80"
            "a",
            "a", 0, true, -1},
        FindCase{"EvenRunOfLeadBytes", kLeads1000 + "a", "a", 0, true, 1001},
        FindCase{"OddRunOfLeadBytes",
            kLeads1000 +
                "\xB0"
                "a",
            "a", 0, true, -1},
        FindCase{"LeadByteRunAfterAscii",
            "x" + kLeads1000 +
                "\xB0"
                "ab",
            "b", 0, true, 1004},
        FindCase{"ChineseNeedle", Gbk("百度一下，你就知道"), Gbk("你就"), 0, true, 11},
        FindCase{"ChineseNeedleCaseless", "A" + Gbk("百度") + "B", Gbk("度") + "b", 0, false, 4},
        // 孌 is 8C 44 and 宒 is 8C 64: their trail bytes look like "D" and "d".
        FindCase{"TrailByteOfNeedleNeverFolds", "x" + Gbk("宒"), Gbk("孌"), 0, false, -1},
        FindCase{"LetterBehindTrailByteFolds", Gbk("孌") + "D", Gbk("孌") + "d", 0, false, 1},
        FindCase{"StartCountsAsBoundary", Gbk("中") + "a", "a", 2, true, -1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// expected is the text between the first left marker at or after start and the next right marker,
// or empty when either marker is missing or right is empty.
struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    long long start;
    bool caseSensitive;
    std::string expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> { };

TEST_P(TextBetweenTest, CutsBetweenMarkers)
{
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.caseSensitive), c.expected);
}

// EmptyLeftStartsAtFirstByte gives "abc" despite start 5: the cut begins at byte one and ends at
// the first ']'. QuoteNotation markers have "#引号" read as a double quote.
INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTest,
    ::testing::Values(BetweenCase{"FirstOccurrenceOfEach", "a[x]b[y]", "[", "]", 0, true, "x"},
        BetweenCase{"LeftMissing", "abc]", "[", "]", 0, true, ""},
        BetweenCase{"RightOnlyBeforeLeft", "]x[y", "[", "]", 0, true, ""},
        BetweenCase{"RightDirectlyBehindLeft", "a[]b", "[", "]", 0, true, ""},
        BetweenCase{"EmptyRight", "a[x]", "[", "", 0, true, ""},
        BetweenCase{"EmptyLeftStartsAtFirstByte", "abc]def]", "", "]", 5, true, "abc"},
        BetweenCase{"StartPicksLaterLeft", "[a][b]", "[", "]", 4, true, "b"},
        BetweenCase{"LeftAtEnd", "ab[", "[", "]", 0, true, ""},
        BetweenCase{"QuoteNotation", "<a href=\"http://x/\" target=_blank>", "href=" + Gbk("#引号"), Gbk("#引号"), 0,
            true, "http://x/"},
        BetweenCase{"CaseIgnoredInBothSearches", "<DIV>x</div>", "<div>", "</DIV>", 0, false, "x"},
        BetweenCase{"CaseRespected", "<DIV>x</div>", "<div>", "</div>", 0, true, ""},
        BetweenCase{"MarkerAcrossCharacterNotFound", Gbk("中") + "[x]", "\xD0[", "]", 0, true, ""},
        BetweenCase{"ChineseMarkers", Gbk("标题：百度一下。"), Gbk("："), Gbk("。"), 0, true, Gbk("百度一下")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Matches are counted without overlap and only where a character begins. An empty literal counts
// every gap: "中ab" is three characters, so four gaps.
struct CountCase {
    const char* name;
    std::string text;
    std::string literal;
    bool caseSensitive;
    long long expected;
};

class CountLiteralTest : public ::testing::TestWithParam<CountCase> { };

TEST_P(CountLiteralTest, CountsNonOverlappingAtBoundaries)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(CountLiteral(c.text, c.literal, c.caseSensitive), c.expected) << test::Hex(c.text);
}

// LoneLeadByteOnlyAtEnd: B0 A1 is one character, so only the last B0, alone at the end, counts.
INSTANTIATE_TEST_SUITE_P(Cases, CountLiteralTest,
    ::testing::Values(CountCase{"MetacharactersAreLiteral", "a.b axb", "a.b", true, 1},
        CountCase{"NoOverlaps", "aaa", "aa", true, 1},
        CountCase{"CaseIgnored", "<div SRCID=\"1\"><div srcid=\"2\">", " srcid=\"", false, 2},
        CountCase{"CaseRespected", "<div SRCID=\"1\"><div srcid=\"2\">", " srcid=\"", true, 1},
        CountCase{"EmptyText", "", " srcid=\"", false, 0},
        CountCase{"TrailBytesNotCounted",
            "\xB0"
            "aa\xB0"
            "A",
            "a", false, 1},
        CountCase{"GbkLettersIgnoreCase", Gbk("Α-α-Ω"), Gbk("α"), false, 2},
        CountCase{"GbkLettersRespectCase", Gbk("Α-α-Ω"), Gbk("α"), true, 1},
        CountCase{"FullWidthLettersIgnoreCase", Gbk("ＡａＢ"), Gbk("ａ"), false, 2},
        CountCase{"TrailByteLetterIsNotFolded",
            "\x81"
            "a\x81"
            "A",
            "\x81"
            "a",
            false, 1},
        CountCase{"LoneLeadByteOnlyAtEnd", "\xB0\xA1\xB0", "\xB0", true, 1},
        CountCase{"EmptyLiteralCountsEveryGap", Gbk("中") + "ab", "", true, 4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Long texts are compared many places at a time and their last places one by one: a match is
// found at every place of the text, in another case too, and never on a trail byte.
TEST(FindText, FindsAtEveryPlaceOfALongText)
{
    // Places " SrcID=\"" at every offset from 0 to 92 of a 100-byte text of 'x', so both the bulk
    // comparisons and the byte-by-byte tail meet a match.
    constexpr std::string_view kNeedle = " srcid=\"";
    constexpr std::size_t kSize = 100;
    for (std::size_t at = 0; at + kNeedle.size() <= kSize; ++at) {
        std::string text(kSize, 'x');
        text.replace(at, kNeedle.size(), " SrcID=\"");
        const long long expected = static_cast<long long>(at) + 1;
        EXPECT_EQ(FindText(text, kNeedle, 0, false), expected) << at;
        // A start at the match still finds it; one byte later there is none.
        EXPECT_EQ(FindText(text, kNeedle, expected, false), expected) << at;
        EXPECT_EQ(FindText(text, kNeedle, expected + 1, false), -1) << at;
        EXPECT_EQ(CountLiteral(text, kNeedle, false), 1) << at;
        EXPECT_EQ(FindText(text, kNeedle, 0, true), -1) << at;
        // Needs at >= 2 so that both bytes before the needle exist.
        if (at >= 2) {
            // 0xB0 before the blank makes it a trail byte, so the needle no longer starts at a
            // character.
            text[at - 1] = '\xB0'; // its blank is now the trail byte of a character
            EXPECT_EQ(FindText(text, kNeedle, 0, false), -1) << at;
            EXPECT_EQ(CountLiteral(text, kNeedle, false), 0) << at;
            // Two 0xB0 bytes pair up as one character, so the blank starts a character again.
            text[at - 2] = '\xB0'; // and now a character of its own again
            EXPECT_EQ(FindText(text, kNeedle, 0, false), expected) << at;
        }
    }
}

TEST(ExpandQuoteNotation, ReplacesEveryOccurrence)
{
    // Each "#引号" becomes a double quote, and a lone "#引" stays as it is.
    EXPECT_EQ(ExpandQuoteNotation(Gbk("a=#引号b#引号#引")), Gbk("a=\"b\"#引"));
}

} // namespace
} // namespace pellorin::text
