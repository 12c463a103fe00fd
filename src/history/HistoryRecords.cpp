/*
 * Reads history cells: answered page words, site keys, and rank numbers with their change.
 */
#include "history/HistoryRecords.h"

#include "text/AsciiCase.h"

#include <charconv>

namespace pellorin::history {

bool IsAnswered(std::string_view pageWord)
{
    return pageWord == "ok" || pageWord == "none";
}

Text SiteKey(std::string_view site)
{
    return text::AsciiLowered(site);
}

std::optional<int> RankNumber(std::string_view rankCell)
{
    int number = 0;
    const char* end = rankCell.data() + rankCell.size();
    // Nine digits at most keep the value within int; signs and trailing text are refused.
    if (rankCell.empty() || rankCell.size() > 9)
        return std::nullopt;
    auto [next, error] = std::from_chars(rankCell.data(), end, number);
    if (error != std::errc() || next != end || rankCell[0] == '-' || rankCell[0] == '+')
        return std::nullopt;
    return number;
}

std::optional<int> RankChange(std::string_view previous, std::string_view current)
{
    auto before = RankNumber(previous);
    auto now = RankNumber(current);
    if (!before || !now)
        return std::nullopt;
    // Previous minus current: a rank going from 8 to 3 gives +5.
    return *before - *now;
}

} // namespace pellorin::history
