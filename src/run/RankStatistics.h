#pragma once

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::run {

// Counts for the statistics of a single-site run: how many ranks are within 100, 80, 50, 30,
// 10, 5, 3 and 1, and how many keywords there are. A rank cell that holds no value yet counts
// in the total only.
struct RankStatistics {
    int top100 = 0, top80 = 0, top50 = 0, top30 = 0, top10 = 0, top5 = 0, top3 = 0, top1 = 0, total = 0;
};
RankStatistics CountRanks(const lists::ResultsTable& singleSiteList);

} // namespace pellorin::run
