#pragma once

// Runs as plain values, for whole runs against the fake engine without a window: a plan with
// the window's defaults, an observer that records every event, and waits that record what the
// run asked for.
#include "lists/ResultsTable.h"
#include "tasks/TaskPool.h"
#include "web/Encodings.h"

#include "run/QueryRun.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pellorin::test {

using text::Text;

// A keyword as the fake engine keys its pages: the wd parameter of the run's search request.
inline std::string RawWd(const Text& keyword)
{
    return web::UrlEncodeUtf8(keyword, true, true);
}

// A single-site plan for site.example against base: 4 tasks, interval 0, no landing pages, and
// the window's end pause of a second.
inline run::RunPlan TestPlan(std::string base, Text keywords = {})
{
    run::RunPlan plan;
    plan.site = "site.example";
    plan.keywords = std::move(keywords);
    plan.threads = 4;
    plan.interval = std::chrono::milliseconds(0);
    plan.landingPages = false;
    plan.searchBase = std::move(base);
    plan.endPause = std::chrono::milliseconds(1000);
    return plan;
}

// Makes the plan a multi-site plan of the sites in siteListText (CR LF between them).
inline void MakeMultiSite(run::RunPlan& plan, std::string_view siteListText)
{
    plan.mode = run::RunMode::MultiSite;
    plan.sites = std::make_shared<const query::SiteList>(run::CutSiteList(siteListText));
}

// Every event of a run. Events but OnRowDone are kept as words in order ("state:running",
// "started:20", "smart-wait:3", "smart-wait-end", "back-off:300000" (milliseconds), "back-off-end", "proxies:2/3",
// "no-usable-proxy", "usable-proxy-again", "finishing", "finished",
// "refused:no-site");
// the rows done are kept apart, as they come from task threads in any order.
class RecordingObserver final : public run::RunObserver {
public:
    void OnRefused(run::Refusal reason) override
    {
        Record(reason == run::Refusal::NoSite ? "refused:no-site" : "refused:no-keywords");
    }
    void OnStateChanged(run::RunState state) override
    {
        states.push_back(state);
        Record("state:" + std::string(run::RunStateName(state)));
    }
    void OnStarted(const run::RunPlan&, const lists::ResultsTable& table) override
    {
        Record("started:" + std::to_string(table.RowCount()));
    }
    void OnRowDone(int row, query::PageStatus status) override
    {
        std::lock_guard lock(m_mutex);
        m_rowsDone.emplace_back(row, status);
    }
    void OnSmartWaitStarted(long long minutes) override { Record("smart-wait:" + std::to_string(minutes)); }
    void OnSmartWaitEnded() override { Record("smart-wait-end"); }
    void OnBackOffStarted(std::chrono::milliseconds length) override
    {
        Record("back-off:" + std::to_string(length.count()));
    }
    void OnBackOffEnded() override { Record("back-off-end"); }
    void OnProxiesUsable(std::size_t usable, std::size_t total) override
    {
        Record("proxies:" + std::to_string(usable) + "/" + std::to_string(total));
    }
    void OnNoUsableProxy(bool none) override { Record(none ? "no-usable-proxy" : "usable-proxy-again"); }
    void OnFinishing() override { Record("finishing"); }
    void OnFinished(const run::RunSummary& value) override
    {
        summary = value;
        ++finished;
        Record("finished");
    }

    // The rows told done, sorted, with their page statuses.
    std::vector<std::pair<int, query::PageStatus>> RowsDone() const
    {
        std::lock_guard lock(m_mutex);
        auto rows = m_rowsDone;
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::vector<std::string> events;
    std::vector<run::RunState> states;
    run::RunSummary summary;
    int finished = 0;
    // Called after each event is recorded, on the run's thread.
    std::function<void(const std::string&)> onEvent;

private:
    void Record(std::string event)
    {
        events.push_back(event);
        if (onEvent)
            onEvent(event);
    }

    mutable std::mutex m_mutex;
    std::vector<std::pair<int, query::PageStatus>> m_rowsDone;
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

// A run with its report lists, its observer and its waits, for tests.
struct TestRun {
    explicit TestRun(long long longestWait = 20)
        : waits(longestWait)
    {
    }
    TestRun(long long longestWait, tasks::ThreadStarter starter)
        : waits(longestWait)
        , pool(std::move(starter))
    {
    }

    lists::ResultsTable& Table(run::RunMode mode = run::RunMode::SingleSite) { return lists.Table(mode); }

    run::ReportLists lists;
    RecordingObserver events;
    RecordingWaits waits;
    tasks::TaskPool pool;
    run::QueryRun run{lists, events, pool, waits};
};

} // namespace pellorin::test
