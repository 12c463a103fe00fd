/*
 * Appends the list's fixed column titles at the end of the table, in the order kSingleSiteTitles
 * or kMultiSiteTitles gives them.
 */
#include "lists/ReportColumns.h"

namespace pellorin::lists {

void AddListColumns(ResultsTable& table, bool multiSite)
{
    auto add = [&table](const auto& titles) {
        for (const std::string_view title : titles)
            table.InsertColumn(table.ColumnCount(), Text(title));
    };
    if (multiSite)
        add(kMultiSiteTitles);
    else
        add(kSingleSiteTitles);
}

} // namespace pellorin::lists
