#pragma once

#include "lists/ResultsTable.h"

#include <array>
#include <string_view>

namespace pellorin::lists {

// The titles of the report lists' columns, in GBK: the window shows them, the command line's
// tables carry them, the export writes them.
inline constexpr std::string_view kNumberTitle = "\xD0\xF2\xBA\xC5";          // 序号
inline constexpr std::string_view kKeywordTitle = "\xB9\xD8\xBC\xFC\xB4\xCA"; // 关键词
inline constexpr std::string_view kRankTitle = "\xC5\xC5\xC3\xFB";            // 排名
inline constexpr std::string_view kLandingTitle =
    "URL ( \xD7\xC5\xC2\xBD\xD2\xB3-landing page )"; // URL ( 着陆页-landing page )
// The export's header names the landing page column shorter.
inline constexpr std::string_view kLandingExportTitle = "URL";

// The fixed columns of each list; a multi-site list has one more column per site behind them.
inline constexpr std::array kSingleSiteTitles = {kNumberTitle, kKeywordTitle, kRankTitle, kLandingTitle};
inline constexpr std::array kMultiSiteTitles = {kNumberTitle, kKeywordTitle};

// Gives a table without columns the fixed columns of its list.
void AddListColumns(ResultsTable& table, bool multiSite);

} // namespace pellorin::lists
