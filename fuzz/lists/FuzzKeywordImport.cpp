// The keyword import: whatever the keyword box holds, the keywords joined by CR LF give back the
// cleaned text, no keyword holds a line break, and the rows are numbered from 1 in order.
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"

#include "support/Check.h"
#include "support/NaiveText.h"

using namespace pellorin;
using fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string details = "text " + Hex(text);
    const std::vector<std::string> keywords = lists::KeywordPieces(text);

    const std::string cleaned = lists::RemoveBlankLines(text);
    const std::size_t first = cleaned.find_first_not_of(' ');
    const std::string trimmed =
        first == std::string::npos ? "" : cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
    std::string joined;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        FUZZ_CHECK(fuzz::naive::Find(keywords[i], "\r\n", 1, true) == -1, details + "\nkeyword " + Hex(keywords[i]));
        joined += i == 0 ? "" : "\r\n";
        joined += keywords[i];
    }
    // A trailing line break gives no empty last keyword.
    FUZZ_CHECK(joined == trimmed || joined + "\r\n" == trimmed, details + "\njoined " + Hex(joined));

    lists::ResultsTable table;
    table.InsertColumn(0, "n");
    table.InsertColumn(1, "keyword");
    table.InsertColumn(2, "rank");
    table.AppendRow({"old", "row", "7"});
    lists::ImportKeywords(table, text);
    FUZZ_CHECK(table.RowCount() == static_cast<int>(keywords.size()), details);
    for (int row = 0; row < table.RowCount(); ++row) {
        FUZZ_CHECK(table.Cell(row, 0) == std::to_string(row + 1), details);
        FUZZ_CHECK(table.Cell(row, 1) == keywords[static_cast<std::size_t>(row)], details);
        FUZZ_CHECK(table.Cell(row, 2).empty(), details);
    }
    return 0;
}
