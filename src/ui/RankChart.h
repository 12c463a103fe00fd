#pragma once

#include "history/HistoryRecords.h"

class QChart;

namespace pellorin::ui {

// A line chart of a keyword's rank over time: rank 1 at the top, one point per check. A check
// without a rank ("-", a blocked or failed page) is a gap in the line, never a rank of 0.
// The caller owns the chart.
QChart* MakeRankChart(const history::KeywordSeries& series);

} // namespace pellorin::ui
