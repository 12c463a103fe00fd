/*
 * Records, under one mutex, blocked rows and the rounds that got pages served as usual; the
 * back-off lengths double from the first up to the longest.
 */
#include "run/BlockedPages.h"

#include <algorithm>

namespace pellorin::run {

void BlockedPages::Blocked(int row, unsigned round)
{
    const std::lock_guard lock(m_mutex);
    m_rows.push_back({row, round});
}

void BlockedPages::Served(unsigned round)
{
    const std::lock_guard lock(m_mutex);
    // Keeps m_servedRounds sorted and each round once, so that ServedIn can binary-search it.
    const auto at = std::lower_bound(m_servedRounds.begin(), m_servedRounds.end(), round);
    if (at == m_servedRounds.end() || *at != round)
        m_servedRounds.insert(at, round);
}

BlockedPages::Taken BlockedPages::Take(unsigned currentRound)
{
    const std::lock_guard lock(m_mutex);
    Taken taken;
    taken.rows.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        taken.rows.push_back(row.row);
        // Rows of earlier rounds alone leave fresh false.
        taken.fresh = taken.fresh || row.round == currentRound;
    }
    m_rows.clear();
    return taken;
}

bool BlockedPages::Any() const
{
    const std::lock_guard lock(m_mutex);
    return !m_rows.empty();
}

bool BlockedPages::ServedIn(unsigned round) const
{
    const std::lock_guard lock(m_mutex);
    return std::binary_search(m_servedRounds.begin(), m_servedRounds.end(), round);
}

std::chrono::milliseconds BackOffTimes::Next()
{
    const std::chrono::milliseconds now = std::max(m_next, std::chrono::milliseconds(0));
    const std::chrono::milliseconds longest = std::max(m_settings.longest, m_settings.first);
    // With first 1000 and longest 5000: 1000, 2000, 4000, then 5000 on, since 4000 reaches half of
    // 5000.
    m_next = now >= longest / 2 ? longest : now * 2;
    return std::min(now, longest);
}

} // namespace pellorin::run
