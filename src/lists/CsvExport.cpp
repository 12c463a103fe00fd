/*
 * Builds a report list's whole CSV text in one string: a line naming the program and the home
 * page, an empty line, a header, then the rows. It reads them cell by cell from the ResultsTable
 * and writes each through AppendCsvCell. The single-site and multi-site layouts differ in their
 * header, their column count and where the commas and line breaks go.
 */
#include "lists/CsvExport.h"

#include "lists/CsvCell.h"
#include "lists/ReportColumns.h"
#include "lists/ResultsTable.h"

namespace pellorin::lists {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// "--由KorrimPellorin生成，" in GBK.
constexpr std::string_view kFirstLine = "--\xD3\xC9"
                                        "KorrimPellorin\xC9\xFA\xB3\xC9\xA3\xAC";

// The single-site export writes this many columns (four), whatever the table holds; Cell gives ""
// for a column the table lacks.
constexpr int kSingleSiteColumns = static_cast<int>(kSingleSiteTitles.size());

} // namespace

std::string ExportText(
    const ResultsTable& table, bool multiSite, const std::vector<Text>& siteList, std::string_view homePage)
{
    const int rows = table.RowCount();
    const int columns = multiSite ? table.ColumnCount() : kSingleSiteColumns;

    std::string out;
    // A guess of 16 bytes per cell: 1000 rows of 4 columns reserve 64,064 bytes.
    out.reserve(64 + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 16);
    out += kFirstLine;
    out += homePage;
    out += kLineBreak;
    out += kLineBreak;

    if (!multiSite) {
        // "序号,关键词,排名,URL"
        for (const std::string_view title : {kNumberTitle, kKeywordTitle, kRankTitle}) {
            out += title;
            out += ',';
        }
        out += kLandingExportTitle;
        for (int row = 0; row < rows; ++row) {
            // The break goes before each row, not after it, so the last row ends without one.
            out += kLineBreak;
            for (int column = 0; column < columns; ++column) {
                if (column > 0)
                    out += ',';
                AppendCsvCell(out, table.Cell(row, column));
            }
        }
        return out;
    }

    // "序号,关键词,"
    for (const std::string_view title : kMultiSiteTitles) {
        out += title;
        out += ',';
    }
    for (const Text& site : siteList) {
        AppendCsvCell(out, site);
        out += ',';
    }
    out += kLineBreak;
    for (int row = 0; row < rows; ++row) {
        // Each cell, the last one included, is followed by a comma, so every line ends ",\r\n", as
        // the header does after its last site.
        for (int column = 0; column < columns; ++column) {
            AppendCsvCell(out, table.Cell(row, column));
            out += ',';
        }
        out += kLineBreak;
    }
    return out;
}

} // namespace pellorin::lists
