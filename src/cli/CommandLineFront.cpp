/*
 * Gathers a run's progress from observer events into counters and reads them back as a RunProgress
 * snapshot. OnStarted fixes the mode and the row total before any row finishes; OnRowDone, called
 * on the task threads, counts done, ranked and blocked rows. The smart-wait and back-off events
 * set or clear -1 sentinels, which Progress turns into flags. A row counts as ranked when a rank
 * cell holds neither empty text nor "-".
 */
#include "cli/CommandLineFront.h"

#include <algorithm>
#include <chrono>

namespace pellorin::cli {

namespace {

// Multi-site rows are searched for a rank from this column on; earlier columns are skipped.
constexpr int kFirstSiteColumn = 2;

long long SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsRank(const text::Text& cell)
{
    return !cell.empty() && cell != "-";
}

} // namespace

RunProgress CommandLineFront::Progress() const
{
    RunProgress progress;
    progress.total = m_total;
    progress.done = m_done.load();
    progress.ranked = m_ranked.load();
    progress.blocked = m_blocked.load();
    const long long minutes = m_smartWaitMinutes.load();
    // -1 means no smart wait, so any value from 0 up shows one.
    progress.smartWaiting = minutes >= 0;
    progress.smartWaitMinutes = std::max(minutes, 0LL);
    if (const long long end = m_backOffEnd.load(); end != kNoBackOff) {
        progress.backingOff = true;
        // Rounded up: "0:00" only once the back-off is over.
        const long long left = std::max(end - SteadyMilliseconds(), 0LL);
        // 1001 ms left shows as 2 seconds; 0 left shows as 0.
        progress.backOffLeft = std::chrono::seconds((left + 999) / 1000);
    }
    progress.proxies = m_proxies.load();
    progress.usableProxies = m_usableProxies.load();
    return progress;
}

void CommandLineFront::OnStarted(const run::RunPlan& plan, const lists::ResultsTable& table)
{
    m_mode = plan.mode;
    m_total = table.RowCount();
}

void CommandLineFront::OnRowDone(int row, query::PageStatus status)
{
    ++m_done;
    if (RowRanks(row))
        ++m_ranked;
    if (status == query::PageStatus::Blocked)
        ++m_blocked;
}

void CommandLineFront::OnProxiesUsable(std::size_t usable, std::size_t total)
{
    m_usableProxies = static_cast<int>(usable);
    m_proxies = static_cast<int>(total);
}

void CommandLineFront::OnBackOffStarted(std::chrono::milliseconds length)
{
    m_backOffEnd = SteadyMilliseconds() + length.count();
}

void CommandLineFront::OnSmartWaitStarted(long long minutes)
{
    m_smartWaitMinutes = minutes;
}

bool CommandLineFront::RowRanks(int row) const
{
    const lists::ResultsTable& table = Table();
    // The mode set by OnStarted picks both the table and which cells count.
    if (m_mode == run::RunMode::SingleSite)
        return IsRank(table.Cell(row, query::kRankColumn));
    for (int column = kFirstSiteColumn; column < table.ColumnCount(); ++column) {
        if (IsRank(table.Cell(row, column)))
            return true;
    }
    return false;
}

} // namespace pellorin::cli
