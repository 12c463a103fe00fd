#pragma once

#include "cli/CliOptions.h"
#include "history/HistoryRecords.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellorin::cli {

// A time of the history in UTC, as "2026-12-12T16:00:00Z".
std::string UtcTime(history::UtcSeconds time);

// The series of a site's keywords (oldest check first), one line of JSON:
// {"site":"…","series":[{"keyword":"…","points":[{"time":"…","rank":"8","url":"…","page":"ok"},…]},…]}
// or CSV with the header site,keyword,time,rank,change,url,page (change against the keyword's last
// check with the engine's answer: ↑3, ↓2, 0, or empty). Texts are GBK in, UTF-8 out (CSV in GBK
// when asked).
std::string HistoryReport(
    std::string_view site, const std::vector<history::KeywordSeries>& series, OutputFormat format, CsvEncoding encoding);

// The checks of the history, oldest first, one line of JSON:
// {"checks":[{"id":1,"started":"…","ended":"…"|null,"end":"finished"|"stopped"|"unfinished",
// "mode":"single"|"multi","sites":[…],"results":120},…]} or CSV with the header
// id,started,ended,end,mode,sites,results (sites joined by spaces).
std::string ChecksReport(const std::vector<history::Check>& checks, OutputFormat format, CsvEncoding encoding);

} // namespace pellorin::cli
