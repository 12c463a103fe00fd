/*
 * Tallies a single-site report list into cumulative rank bands: every row adds to the total, and
 * each row whose rank cell is neither empty nor "-" adds one to every band its leading number
 * falls within.
 */
#include "run/RankStatistics.h"

#include "lists/ResultsTable.h"
#include "query/SiteQueries.h"

#include "run/RunPlan.h"

namespace pellorin::run {

RankStatistics CountRanks(const lists::ResultsTable& singleSiteList)
{
    RankStatistics counts;
    for (int row = 0; row < singleSiteList.RowCount(); ++row) {
        ++counts.total;
        const Text rank = singleSiteList.Cell(row, query::kRankColumn);
        if (rank.empty() || rank == "-")
            continue; // not ranked, or its task never delivered
        const long long r = LeadingNumber(rank);
        // The bands overlap: a rank of 7 adds one to top10, top30, top50, top80 and top100, and
        // nothing to top1, top3 or top5.
        counts.top1 += r == 1;
        counts.top3 += r <= 3;
        counts.top5 += r <= 5;
        counts.top10 += r <= 10;
        counts.top30 += r <= 30;
        counts.top50 += r <= 50;
        counts.top80 += r <= 80;
        counts.top100 += r <= 100;
    }
    return counts;
}

} // namespace pellorin::run
