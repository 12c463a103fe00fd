/*
 * Summarises a keyword's series: its smallest numeric rank and, at each point, its change against
 * the latest earlier answered point. LastChange reads the last of those changes.
 */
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

std::vector<std::optional<int>> Changes(const KeywordSeries& series)
{
    std::vector<std::optional<int>> changes;
    changes.reserve(series.points.size());
    const SeriesPoint* lastAnswered = nullptr;
    for (const SeriesPoint& point : series.points) {
        changes.push_back(lastAnswered ? RankChange(lastAnswered->rank, point.rank) : std::nullopt);
        // A point becomes the base only after its own change is taken, so it is never compared
        // with itself. Example: ranks 8 (ok), - (blocked), 5 (ok) give none, none, 3.
        if (IsAnswered(point.page))
            lastAnswered = &point;
    }
    return changes;
}

std::optional<int> LastChange(const KeywordSeries& series)
{
    const std::vector<std::optional<int>> changes = Changes(series);
    return changes.empty() ? std::nullopt : changes.back();
}

} // namespace pellorin::history
