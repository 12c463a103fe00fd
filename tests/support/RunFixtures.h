#pragma once

// A run's front end and waits as plain values, for whole runs against the fake engine without
// a window.
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "query/QueryEnvironment.h"

#include "run/QueryRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pellorin::test {

using text::Text;

// Where the tasks of one list read their settings and write their cells. Landing pages and the
// request time-out may change while tasks read them.
class TableEnvironment final : public query::QueryEnvironment {
public:
    TableEnvironment(lists::ResultsTable& table, std::string base, Text domain)
        : m_table(table)
        , m_base(std::move(base))
        , m_domain(std::move(domain))
    {
    }
    Text SiteDomain() override { return m_domain; }
    bool LandingPagesWanted() override { return landing.load(); }
    std::string SearchBase() override { return m_base; }
    void SetCell(int row, int column, const Text& text) override { m_table.SetCell(row, column, text); }
    void SetPageStatus(int row, query::PageOutcome page) override { m_table.SetPageStatus(row, page); }
    std::chrono::milliseconds RequestTimeout() override { return std::chrono::milliseconds(timeoutMs.load()); }

    std::atomic<bool> landing{false};
    std::atomic<long long> timeoutMs{QueryEnvironment::RequestTimeout().count()};

private:
    lists::ResultsTable& m_table;
    const std::string m_base;
    const Text m_domain;
};

// The window's side of a run, as plain values.
class FakeFront final : public run::RunFront {
public:
    explicit FakeFront(std::string base)
        : single(singleTable, base, "site.example")
        , multi(multiTable, base, "")
    {
        for (const char* title : {"n", "keyword", "rank", "url"})
            singleTable.InsertColumn(singleTable.ColumnCount(), title, 40);
        for (const char* title : {"n", "keyword"})
            multiTable.InsertColumn(multiTable.ColumnCount(), title, 40);
    }

    bool IsMultiSite() override { return multiSite; }
    Text SiteDomain() override { return domain; }
    Text SiteListBoxText() override { return siteListBox; }
    Text SiteListText() override { return siteList; }
    Text KeywordText() override { return keywords; }
    Text ThreadCountText() override { return threads; }
    Text IntervalText() override { return interval; }
    bool SmartWaitOn() override { return smartWait; }
    Text SmartWaitEveryText() override { return smartEvery; }
    Text SmartWaitMinutesText() override { return smartMinutes; }
    void ShowList(bool multiSiteList) override { shownList = multiSiteList ? 2 : 1; }
    void Message(std::string_view text) override { messages.emplace_back(text); }
    run::StartCaption Caption() override { return caption; }
    void SetCaption(run::StartCaption value) override { caption = value; }
    void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
    void SetStatusRed() override { red = true; }
    void SetStatusPart(int index, std::string_view text) override { parts[index] = Text(text); }
    void ImportKeywords() override { lists::ImportKeywords(multiSite ? multiTable : singleTable, keywords); }
    void SetSiteColumns(const query::SiteList& sites) override
    {
        while (multiTable.ColumnCount() > 2)
            multiTable.RemoveColumn(multiTable.ColumnCount() - 1);
        for (const Text& site : sites)
            multiTable.InsertColumn(multiTable.ColumnCount(), site, 100);
    }
    lists::ResultsTable& ListTable(bool multiSiteList) override { return multiSiteList ? multiTable : singleTable; }
    query::QueryEnvironment& Environment(bool multiSiteList) override
    {
        return multiSiteList ? static_cast<query::QueryEnvironment&>(multi) : single;
    }

    bool multiSite = false;
    Text domain = "site.example";
    Text siteListBox, siteList;
    Text keywords;
    Text threads = "4";
    Text interval = "0";
    bool smartWait = false;
    Text smartEvery = "50", smartMinutes = "3";
    int shownList = 0;
    std::vector<Text> messages, statuses;
    run::StartCaption caption = run::StartCaption::Start;
    bool red = false;
    std::map<int, Text> parts;
    lists::ResultsTable singleTable, multiTable;
    TableEnvironment single, multi;
};

// Waits that record what the run asked for and really wait at most longest, so that tasks
// get going while long waits (smart waits) are cut short.
class RecordingWaits final : public run::RunWaits {
public:
    explicit RecordingWaits(long long longest = 20)
        : m_longest(longest)
    {
    }
    void Delay(long long milliseconds) override
    {
        delays.push_back(milliseconds);
        if (onDelay)
            onDelay(delays.size());
        waits.Delay(std::min(milliseconds, m_longest));
    }
    void ProcessEvents() override { waits.ProcessEvents(); }
    void Interrupt() override { waits.Interrupt(); }

    std::vector<long long> delays;
    std::function<void(std::size_t)> onDelay;
    run::EventLoopWaits waits;

private:
    const long long m_longest;
};

} // namespace pellorin::test
