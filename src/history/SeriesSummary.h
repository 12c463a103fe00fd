#pragma once

#include "history/HistoryRecords.h"

#include <optional>
#include <vector>

namespace pellorin::history {

// The best (smallest) rank a keyword had in its series; none when it never had one.
std::optional<int> BestRank(const KeywordSeries& series);

// The change at each point of the series, in its order: the rank of the latest earlier point
// whose page was the engine's answer (IsAnswered) minus the point's rank (positive: the site moved
// up). A blocked or failed check in between is skipped; none at the first answered point, or when
// either rank is no number ("-").
std::vector<std::optional<int>> Changes(const KeywordSeries& series);

// The change at the series' last point, as Changes gives it.
std::optional<int> LastChange(const KeywordSeries& series);

} // namespace pellorin::history
