#pragma once

#include "history/HistoryRecords.h"

#include <optional>

namespace pellorin::history {

// The best (smallest) rank a keyword had in its series; none when it never had one.
std::optional<int> BestRank(const KeywordSeries& series);

// The change at the series' last check: the rank before minus the last rank (positive: the site
// moved up); none with fewer than two points or when either of them is no number ("-").
std::optional<int> LastChange(const KeywordSeries& series);

} // namespace pellorin::history
