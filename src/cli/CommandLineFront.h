#pragma once

#include "cli/CliOptions.h"
#include "cli/ProgressLine.h"
#include "lists/ResultsTable.h"
#include "query/QueryEnvironment.h"

#include "run/RunFront.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::cli {

using text::Text;

// The settings of a command-line run, as the window's controls would hold them.
struct RunSettings {
    bool multiSite = false;
    Text site;         // the single site
    Text siteListText; // the sites of a multi-site run, CR LF between them
    Text keywordText;  // the keywords, CR LF between them
    int threads = 1;
    long long intervalMs = 300;
    std::optional<SmartWait> smartWait;
    bool landingPages = true;
    std::string searchBase;
};

// The command line's side of a run: settings from the options, the report lists in memory,
// and the progress of the run, which the query tasks' cell writes tell.
class CommandLineFront final : public run::RunFront {
public:
    explicit CommandLineFront(RunSettings settings);

    const RunSettings& Settings() const { return m_settings; }
    // The report list of the run's mode.
    const lists::ResultsTable& Table() const { return m_settings.multiSite ? m_multiSiteTable : m_singleSiteTable; }
    // What the run refused to do, as the window's message boxes would say it (GBK).
    const std::vector<Text>& Messages() const { return m_messages; }
    RunProgress Progress() const;

    // RunFront
    bool IsMultiSite() override { return m_settings.multiSite; }
    Text SiteDomain() override { return m_settings.site; }
    Text SiteListBoxText() override { return m_settings.siteListText; }
    Text SiteListText() override { return m_settings.siteListText; }
    Text KeywordText() override { return m_settings.keywordText; }
    Text ThreadCountText() override { return std::to_string(m_settings.threads); }
    Text IntervalText() override { return std::to_string(m_settings.intervalMs); }
    bool SmartWaitOn() override { return m_settings.smartWait.has_value(); }
    Text SmartWaitEveryText() override;
    Text SmartWaitMinutesText() override;
    void ShowList(bool) override { }
    void Message(std::string_view text) override { m_messages.emplace_back(text); }
    run::StartCaption Caption() override { return m_caption; }
    void SetCaption(run::StartCaption caption) override { m_caption = caption; }
    void SetStatus(std::string_view text) override;
    void SetStatusRed() override { }
    void SetStatusPart(int, std::string_view) override { } // the report counts the ranks itself
    void ImportKeywords() override;
    void SetSiteColumns(const query::SiteList& sites) override;
    lists::ResultsTable& ListTable(bool multiSite) override { return multiSite ? m_multiSiteTable : m_singleSiteTable; }
    query::QueryEnvironment& Environment(bool multiSite) override;

private:
    // Where the tasks read the settings and write their cells. A row's query has ended when
    // it writes its last column: the landing page of a single-site row (always written, " "
    // or "" when there is none), the last site of a multi-site row.
    class TaskEnvironment final : public query::QueryEnvironment {
    public:
        TaskEnvironment(CommandLineFront& front, lists::ResultsTable& table)
            : m_front(front)
            , m_table(table)
        {
        }
        Text SiteDomain() override { return m_front.m_settings.site; }
        bool LandingPagesWanted() override { return m_front.m_settings.landingPages; }
        std::string SearchBase() override { return m_front.m_settings.searchBase; }
        void SetCell(int row, int column, const Text& text) override;
        void SetPageStatus(int row, query::PageStatus status) override;
        void SetAiCitations(int row, const std::vector<bool>& cited) override { m_table.SetAiCitations(row, cited); }

    private:
        bool RowRanks(int row) const;

        CommandLineFront& m_front;
        lists::ResultsTable& m_table;
    };

    const RunSettings m_settings;
    lists::ResultsTable m_singleSiteTable;
    lists::ResultsTable m_multiSiteTable;
    TaskEnvironment m_singleSiteEnvironment{*this, m_singleSiteTable};
    TaskEnvironment m_multiSiteEnvironment{*this, m_multiSiteTable};
    run::StartCaption m_caption = run::StartCaption::Start;
    std::vector<Text> m_messages;
    bool m_smartWaiting = false;
    std::atomic<int> m_lastColumn; // the column a row's query writes last
    std::atomic<int> m_done{0};
    std::atomic<int> m_ranked{0};
    std::atomic<int> m_blocked{0};
};

} // namespace pellorin::cli
