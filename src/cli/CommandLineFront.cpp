#include "cli/CommandLineFront.h"

#include "lists/KeywordImport.h"
#include "text/GbkCodec.h"

namespace pellorin::cli {

namespace {

constexpr int kFirstSiteColumn = 2;

Text Gbk(std::string_view utf8)
{
    return text::Utf8ToGbk(utf8, /*composeMarks=*/false);
}

// How the run's status begins while it makes a smart wait.
const Text& SmartWaitStatusStart()
{
    static const Text text = Gbk("状态：为防止频繁查询被百度限制");
    return text;
}

bool IsRank(const Text& cell)
{
    return !cell.empty() && cell != "-";
}

} // namespace

CommandLineFront::CommandLineFront(RunSettings settings)
    : m_settings(std::move(settings))
    , m_lastColumn(m_settings.multiSite ? kFirstSiteColumn - 1 : query::kLandingColumn)
{
    // The columns of the window's lists, so that both fronts hand the run the same tables.
    for (const char* title : {"序号", "关键词", "排名", "URL ( 着陆页-landing page )"})
        m_singleSiteTable.InsertColumn(m_singleSiteTable.ColumnCount(), Gbk(title), 100);
    for (const char* title : {"序号", "关键词"})
        m_multiSiteTable.InsertColumn(m_multiSiteTable.ColumnCount(), Gbk(title), 100);
}

RunProgress CommandLineFront::Progress() const
{
    RunProgress progress;
    progress.total = Table().RowCount();
    progress.done = m_done.load();
    progress.ranked = m_ranked.load();
    progress.blocked = m_blocked.load();
    progress.smartWaiting = m_smartWaiting;
    progress.smartWaitMinutes = m_settings.smartWait ? m_settings.smartWait->minutes : 0;
    return progress;
}

Text CommandLineFront::SmartWaitEveryText()
{
    return m_settings.smartWait ? std::to_string(m_settings.smartWait->every) : Text();
}

Text CommandLineFront::SmartWaitMinutesText()
{
    return m_settings.smartWait ? std::to_string(m_settings.smartWait->minutes) : Text();
}

void CommandLineFront::SetStatus(std::string_view text)
{
    m_smartWaiting = text.starts_with(SmartWaitStatusStart());
}

void CommandLineFront::ImportKeywords()
{
    lists::ImportKeywords(ListTable(m_settings.multiSite), m_settings.keywordText);
}

void CommandLineFront::SetSiteColumns(const query::SiteList& sites)
{
    while (m_multiSiteTable.ColumnCount() > kFirstSiteColumn)
        m_multiSiteTable.RemoveColumn(m_multiSiteTable.ColumnCount() - 1);
    for (const Text& site : sites)
        m_multiSiteTable.InsertColumn(m_multiSiteTable.ColumnCount(), site, 100);
    m_lastColumn = kFirstSiteColumn + static_cast<int>(sites.size()) - 1;
}

query::QueryEnvironment& CommandLineFront::Environment(bool multiSite)
{
    return multiSite ? m_multiSiteEnvironment : m_singleSiteEnvironment;
}

void CommandLineFront::TaskEnvironment::SetCell(int row, int column, const Text& text)
{
    m_table.SetCell(row, column, text);
    if (column != m_front.m_lastColumn.load())
        return;
    ++m_front.m_done;
    if (RowRanks(row))
        ++m_front.m_ranked;
}

void CommandLineFront::TaskEnvironment::SetPageStatus(int row, query::PageOutcome page)
{
    m_table.SetPageStatus(row, page);
    if (page.status == query::PageStatus::Blocked)
        ++m_front.m_blocked;
}

bool CommandLineFront::TaskEnvironment::RowRanks(int row) const
{
    if (&m_table == &m_front.m_singleSiteTable)
        return IsRank(m_table.Cell(row, query::kRankColumn));
    for (int column = kFirstSiteColumn; column < m_table.ColumnCount(); ++column) {
        if (IsRank(m_table.Cell(row, column)))
            return true;
    }
    return false;
}

} // namespace pellorin::cli
