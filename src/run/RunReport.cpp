#include "run/RunReport.h"

#include "lists/KeywordImport.h"
#include "lists/ReportColumns.h"
#include "lists/ResultsTable.h"

namespace pellorin::run {

namespace {

constexpr int kFirstSiteColumn = static_cast<int>(lists::kMultiSiteTitles.size());

} // namespace

void SetSiteColumns(lists::ResultsTable& table, const query::SiteList& sites)
{
    while (table.ColumnCount() > kFirstSiteColumn)
        table.RemoveColumn(table.ColumnCount() - 1);
    for (const Text& site : sites)
        table.InsertColumn(table.ColumnCount(), site);
}

ReportLists::ReportLists()
    : m_singleSite(std::make_unique<lists::ResultsTable>())
    , m_multiSite(std::make_unique<lists::ResultsTable>())
{
    lists::AddListColumns(*m_singleSite, /*multiSite=*/false);
    lists::AddListColumns(*m_multiSite, /*multiSite=*/true);
}

lists::ResultsTable& ReportLists::Prepare(const RunPlan& plan)
{
    lists::ResultsTable& table = Table(plan.mode);
    if (plan.IsMultiSite())
        SetSiteColumns(table, plan.sites ? *plan.sites : query::SiteList());
    lists::ImportKeywords(table, plan.keywords);
    return table;
}

lists::ResultsTable& ReportLists::Table(RunMode mode)
{
    return mode == RunMode::MultiSite ? *m_multiSite : *m_singleSite;
}

const lists::ResultsTable& ReportLists::Table(RunMode mode) const
{
    return mode == RunMode::MultiSite ? *m_multiSite : *m_singleSite;
}

} // namespace pellorin::run
