#include "run/RunEnvironment.h"

#include "lists/ResultsTable.h"
#include "tasks/TaskControl.h"

namespace pellorin::run {

RunEnvironment::RunEnvironment(lists::ResultsTable& table, LiveSettings& live, FurtherRequestPacing& pacing,
    std::string searchBase, std::chrono::milliseconds requestTimeout)
    : m_table(table)
    , m_live(live)
    , m_pacing(pacing)
    , m_searchBase(std::move(searchBase))
    , m_requestTimeout(requestTimeout)
{
}

Text RunEnvironment::SiteDomain()
{
    return m_live.SiteDomain();
}

bool RunEnvironment::LandingPagesWanted()
{
    return m_live.LandingPagesWanted();
}

std::string RunEnvironment::SearchBase()
{
    return m_searchBase;
}

void RunEnvironment::SetCell(int row, int column, const Text& text)
{
    m_table.SetCell(row, column, text);
}

void RunEnvironment::SetPageStatus(int row, query::PageOutcome page)
{
    m_table.SetPageStatus(row, page);
}

std::chrono::milliseconds RunEnvironment::RequestTimeout()
{
    return m_requestTimeout;
}

bool RunEnvironment::BeforeFurtherRequest(tasks::TaskControl& control)
{
    if (!control.Delay(m_pacing.Interval()))
        return false;
    m_pacing.Add();
    return true;
}

void RunEnvironment::SetAiCitations(int row, const std::vector<bool>& cited)
{
    m_table.SetAiCitations(row, cited);
}

} // namespace pellorin::run
