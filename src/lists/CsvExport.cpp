#include "lists/CsvExport.h"

#include "lists/ResultsTable.h"

namespace pellorin::lists {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// "--由KorrimPellorin生成，" in GBK.
constexpr std::string_view kFirstLine = "--\xD3\xC9"
                                        "KorrimPellorin\xC9\xFA\xB3\xC9\xA3\xAC";
// "序号,关键词,排名,URL" in GBK.
constexpr std::string_view kSingleSiteHeader = "\xD0\xF2\xBA\xC5,\xB9\xD8\xBC\xFC\xB4\xCA,\xC5\xC5\xC3\xFB,URL";
// "序号,关键词," in GBK.
constexpr std::string_view kMultiSiteHeader = "\xD0\xF2\xBA\xC5,\xB9\xD8\xBC\xFC\xB4\xCA,";

constexpr int kSingleSiteColumns = 4;

// Byte tests are safe on GBK: the second byte of a character is 0x40 or more, never one of these.
void AppendCell(std::string& out, std::string_view cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string ExportText(
    const ResultsTable& table, bool multiSite, const std::vector<Text>& siteList, std::string_view homePage)
{
    const int rows = table.RowCount();
    const int columns = multiSite ? table.ColumnCount() : kSingleSiteColumns;

    std::string out;
    out.reserve(64 + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 16);
    out += kFirstLine;
    out += homePage;
    out += kLineBreak;
    out += kLineBreak;

    if (!multiSite) {
        out += kSingleSiteHeader;
        for (int row = 0; row < rows; ++row) {
            out += kLineBreak;
            for (int column = 0; column < columns; ++column) {
                if (column > 0)
                    out += ',';
                AppendCell(out, table.Cell(row, column));
            }
        }
        return out;
    }

    out += kMultiSiteHeader;
    for (const Text& site : siteList) {
        AppendCell(out, site);
        out += ',';
    }
    out += kLineBreak;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            AppendCell(out, table.Cell(row, column));
            out += ',';
        }
        out += kLineBreak;
    }
    return out;
}

} // namespace pellorin::lists
