#include "cli/CommandLineFront.h"

namespace pellorin::cli {

namespace {

constexpr int kFirstSiteColumn = 2;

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
    progress.smartWaiting = minutes >= 0;
    progress.smartWaitMinutes = std::max(minutes, 0LL);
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

void CommandLineFront::OnSmartWaitStarted(long long minutes)
{
    m_smartWaitMinutes = minutes;
}

bool CommandLineFront::RowRanks(int row) const
{
    const lists::ResultsTable& table = Table();
    if (m_mode == run::RunMode::SingleSite)
        return IsRank(table.Cell(row, query::kRankColumn));
    for (int column = kFirstSiteColumn; column < table.ColumnCount(); ++column) {
        if (IsRank(table.Cell(row, column)))
            return true;
    }
    return false;
}

} // namespace pellorin::cli
