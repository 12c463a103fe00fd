/*
 * Builds the report lists a run fills: fixed GBK column titles, and for a multi-site run one
 * column per site after the number and keyword columns. Prepare picks the list of the plan's mode,
 * resets its site columns for a multi-site plan, then rebuilds the rows from the keywords.
 */
#include "run/RunReport.h"

#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "text/GbkCodec.h"

namespace pellorin::run {

namespace {

constexpr int kFirstSiteColumn = 2;
constexpr int kColumnWidth = 100;

std::vector<Text> GbkTexts(std::initializer_list<std::string_view> utf8)
{
    std::vector<Text> texts;
    for (const std::string_view text : utf8)
        texts.push_back(text::Utf8ToGbk(text, false));
    return texts;
}

} // namespace

const std::vector<Text>& SingleSiteColumnTitles()
{
    // Converted once, on the first call.
    static const std::vector<Text> titles = GbkTexts({"序号", "关键词", "排名", "URL ( 着陆页-landing page )"});
    return titles;
}

const std::vector<Text>& MultiSiteColumnTitles()
{
    static const std::vector<Text> titles = GbkTexts({"序号", "关键词"});
    return titles;
}

void SetSiteColumns(lists::ResultsTable& table, const query::SiteList& sites)
{
    // Removes columns from the right until only the first two are left, so a list with three sites
    // shrinks to two columns before the plan's sites are appended.
    while (table.ColumnCount() > kFirstSiteColumn)
        table.RemoveColumn(table.ColumnCount() - 1);
    for (const Text& site : sites)
        table.InsertColumn(table.ColumnCount(), site, kColumnWidth);
}

ReportLists::ReportLists()
    : m_singleSite(std::make_unique<lists::ResultsTable>())
    , m_multiSite(std::make_unique<lists::ResultsTable>())
{
    for (const Text& title : SingleSiteColumnTitles())
        m_singleSite->InsertColumn(m_singleSite->ColumnCount(), title, kColumnWidth);
    for (const Text& title : MultiSiteColumnTitles())
        m_multiSite->InsertColumn(m_multiSite->ColumnCount(), title, kColumnWidth);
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
