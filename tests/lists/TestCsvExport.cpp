/*
 * Checks the text that ExportText makes from a ResultsTable: a fixed two-line head naming the home
 * page, a header line, then one line per row, all in GBK with CR LF breaks. Single-site exports
 * always write four columns under fixed titles and end with no final break. Multi-site exports
 * write every table column under the site names and end each line, the header included, with a
 * comma and a break. Cells that would break the columns are quoted, and the change cells of
 * CsvChangeCell are checked on their own.
 */
#include "lists/CsvCell.h"
#include "lists/CsvExport.h"
#include "lists/ResultsTable.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::lists {
namespace {

using Rows = std::vector<std::vector<Text>>;

// Passed to every export and expected verbatim at the end of the head's first line.
constexpr std::string_view kHomePage = "http://www.example.com/";

// The first two lines, the same in every file.
std::string Head()
{
    // Chinese text goes through test::Gbk because the expected export is GBK bytes.
    return test::Gbk("--由KorrimPellorin生成，") + std::string(kHomePage) + "\r\n\r\n";
}

TEST(CsvExport, WritesTheReportListLineByLine)
{
    struct Case {
        const char* name;
        bool multiSite;
        int columns;
        std::vector<Text> sites;
        Rows rows;
        std::string expected;
    } cases[] = {
        {"SingleSite", false, 4, {}, {{"1", test::Gbk("手机"), "3", "U"}, {"2", test::Gbk("平板"), "-", ""}},
            Head() + test::Gbk("序号,关键词,排名,URL\r\n1,手机,3,U\r\n2,平板,-,")},
        {"SingleSiteEmpty", false, 4, {}, {}, Head() + test::Gbk("序号,关键词,排名,URL")},
        {"SingleSiteWritesFourColumnsOfAWiderTable", false, 5, {}, {{"1", "a", "3", "U", "extra"}},
            Head() + test::Gbk("序号,关键词,排名,URL\r\n1,a,3,U")},
        {"SingleSiteMissingColumnsAreEmpty", false, 2, {}, {{"1", "a"}},
            Head() + test::Gbk("序号,关键词,排名,URL\r\n1,a,,")},
        {"MultiSite", true, 4, {"A", "B"}, {{"1", test::Gbk("手机"), "3", "-"}, {"2", test::Gbk("平板"), "-", "12"}},
            Head() + test::Gbk("序号,关键词,A,B,\r\n1,手机,3,-,\r\n2,平板,-,12,\r\n")},
        {"MultiSiteEmpty", true, 2, {}, {}, Head() + test::Gbk("序号,关键词,\r\n")},
        {"MultiSiteNoRowsWithSites", true, 4, {"A", "B"}, {}, Head() + test::Gbk("序号,关键词,A,B,\r\n")},
        {"MultiSiteBeforeAnyRun", true, 2, {}, {{"1", test::Gbk("手机")}, {"2", test::Gbk("平板")}},
            Head() + test::Gbk("序号,关键词,\r\n1,手机,\r\n2,平板,\r\n")},
        {"MultiSiteWritesEveryColumnWhateverTheSites", true, 3, {"A", "B"}, {{"1", "a", "3"}},
            Head() + test::Gbk("序号,关键词,A,B,\r\n1,a,3,\r\n")},
    };
    // Traced for SingleSiteMissingColumnsAreEmpty: the two cells 1 and a are padded to four
    // columns, giving 1,a,, with no break after it.
    for (const Case& c : cases) {
        ResultsTable table;
        for (int column = 0; column < c.columns; ++column)
            table.InsertColumn(column, "title");
        for (const std::vector<Text>& row : c.rows)
            table.AppendRow(row);
        EXPECT_EQ(ExportText(table, c.multiSite, c.sites, kHomePage), c.expected) << c.name;
    }
}

TEST(CsvExport, QuotesCellsThatWouldBreakTheColumns)
{
    struct Case {
        const char* name;
        Text cell;
        std::string written;
    } cases[] = {
        {"Comma", "a,b", "\"a,b\""},
        {"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"OnlyAQuote", "\"", "\"\"\"\""},
        {"LineBreak", "a\r\nb", "\"a\r\nb\""},
        {"LoneCarriageReturn", "a\rb", "\"a\rb\""},
        {"LoneLineFeed", "a\nb", "\"a\nb\""},
        {"PlainStaysUnquoted", "a b;c'd\t", "a b;c'd\t"},
        {"ChineseStaysUnchanged", test::Gbk("手机，平板"), test::Gbk("手机，平板")},
    };
    for (const Case& c : cases) {
        ResultsTable table;
        for (int column = 0; column < 4; ++column)
            table.InsertColumn(column, "title");
        table.AppendRow({"1", c.cell, "3", c.cell});

        EXPECT_EQ(ExportText(table, false, {}, kHomePage),
            Head() + test::Gbk("序号,关键词,排名,URL\r\n1,") + c.written + ",3," + c.written)
            << c.name;
        // The cell also serves as the only site name here, so quoting of the header is checked as
        // well.
        EXPECT_EQ(ExportText(table, true, {c.cell}, kHomePage),
            Head() + test::Gbk("序号,关键词,") + c.written + ",\r\n1," + c.written + ",3," + c.written + ",\r\n")
            << c.name;
    }
}

// The change column of the history's exports.
TEST(CsvCell, AChangeIsAnArrowAndItsStepsOrZero)
{
    // Traced: -12 writes a down arrow and 12, the size of the change without its sign; nullopt
    // writes an empty cell.
    const std::pair<std::optional<int>, std::string> cases[] = {
        {3, test::Gbk("↑3")},
        {-12, test::Gbk("↓12")},
        {0, "0"}, // never "=": a spreadsheet would read a formula
        {std::nullopt, ""},
    };
    for (const auto& [change, cell] : cases)
        EXPECT_EQ(CsvChangeCell(change), cell) << (change ? *change : 999);
}

} // namespace
} // namespace pellorin::lists
