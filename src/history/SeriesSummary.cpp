#include "history/SeriesSummary.h"

#include <algorithm>

namespace pellorin::history {

std::optional<int> BestRank(const KeywordSeries& series)
{
    std::optional<int> best;
    for (const SeriesPoint& point : series.points)
        if (auto rank = RankNumber(point.rank))
            best = best ? std::min(*best, *rank) : *rank;
    return best;
}

std::optional<int> LastChange(const KeywordSeries& series)
{
    const auto& points = series.points;
    if (points.size() < 2)
        return std::nullopt;
    return RankChange(points[points.size() - 2].rank, points.back().rank);
}

} // namespace pellorin::history
