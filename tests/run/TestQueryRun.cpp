// Whole runs against the fake engine, with an observer that records every event of the run.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "tasks/TaskPool.h"

#include "run/QueryRun.h"
#include "support/Gbk.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace pellorin::run {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::Gbk;
using test::RawWd;
using test::RecordingWaits;
using test::TestPlan;
using test::TestRun;
using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// Keywords 1..count; the site stands in block (i % 6) + 1 of keyword i's page, or nowhere when
// i % 6 is 5.
Text ServeKeywords(FakeEngine& engine, int count, std::vector<std::string>& expectedRanks)
{
    Text keywords;
    for (int i = 0; i < count; ++i) {
        const Text keyword = Gbk("词") + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(6, "other.example");
        if (i % 6 < 5)
            domains[static_cast<std::size_t>(i % 6)] = "site.example";
        engine.SetPage(
            RawWd(keyword), fake::BuildResultPage(fake::MakeLinkedEntries(engine, domains, 6, std::to_string(i)), "q"));
        expectedRanks.push_back(i % 6 < 5 ? std::to_string(i % 6 + 1) : "-");
    }
    return keywords;
}

TEST(QueryRun, SingleSiteRunFillsEveryRowThenCountsTheRanks)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    t.run.Start(TestPlan(engine.BaseUrl(), ServeKeywords(engine, 20, ranks)));

    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), ranks[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(t.run.State(), RunState::Idle);
    EXPECT_EQ(t.events.events,
        (Events{"state:running", "started:20", "finishing", "state:idle", "finished"}));
    EXPECT_FALSE(t.events.summary.stopped);
    EXPECT_EQ(t.events.summary.rows, 20);
    EXPECT_EQ(t.events.summary.WithoutResultPage(), 0);
    EXPECT_EQ(t.events.summary.pages[query::PageStatus::Results], 20);
    // Every row is told done once, with its page status.
    const auto done = t.events.RowsDone();
    ASSERT_EQ(done.size(), 20u);
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(done[static_cast<std::size_t>(row)], std::pair(row, query::PageStatus::Results));
    // Ranks 1, 2, 3, 4, 5, - in turn over the 20 rows.
    const RankStatistics counts = CountRanks(t.Table());
    EXPECT_EQ(counts.top1, 4);
    EXPECT_EQ(counts.top3, 11);
    EXPECT_EQ(counts.top5, 17);
    EXPECT_EQ(counts.top100, 17);
    EXPECT_EQ(counts.total, 20);
    EXPECT_TRUE(t.pool.IsHalted()); // after the end pause
}

TEST(QueryRun, MultiSiteRunBuildsItsColumnsFromThePlansSites)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 6, ranks));
    test::MakeMultiSite(plan, "absent.example\r\nsite.example\r\n\r\nother.example");
    t.run.Start(plan);

    const lists::ResultsTable& table = t.Table(RunMode::MultiSite);
    ASSERT_EQ(table.ColumnCount(), 6);
    EXPECT_EQ(table.ColumnTitle(2), "absent.example");
    EXPECT_EQ(table.ColumnTitle(4), "");
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(table.Cell(row, 2), "-") << row;
        EXPECT_EQ(table.Cell(row, 3), ranks[static_cast<std::size_t>(row)]) << row;
        EXPECT_EQ(table.Cell(row, 4), "0") << row; // the empty site text
    }
    EXPECT_EQ(t.run.LastSiteList(), (query::SiteList{"absent.example", "site.example", "", "other.example"}));
    EXPECT_FALSE(t.pool.IsHalted()); // no end pause, and the pool stays open, after a multi-site run
    EXPECT_EQ(t.waits.delays.back(), 0); // the last interval; no end pause

    // A run with fewer sites leaves exactly its own columns.
    test::MakeMultiSite(plan, "site.example");
    t.run.Start(plan);
    EXPECT_EQ(table.ColumnCount(), 3);
    EXPECT_EQ(table.ColumnTitle(2), "site.example");
}

TEST(QueryRun, RefusedPlansStartNothing)
{
    struct Case {
        const char* name;
        RunMode mode;
        Text site;
        bool siteList;
        Text keywords;
        const char* event;
    } cases[] = {
        {"NoDomain", RunMode::SingleSite, "", false, "k", "refused:no-site"},
        {"NoSiteList", RunMode::MultiSite, "", false, "k", "refused:no-site"},
        {"SiteComesFirst", RunMode::SingleSite, "", false, "", "refused:no-site"},
        {"NoKeywords", RunMode::SingleSite, "site.example", false, "", "refused:no-keywords"},
        {"NoKeywordsForSites", RunMode::MultiSite, "", true, "", "refused:no-keywords"},
    };
    for (const Case& c : cases) {
        TestRun t;
        RunPlan plan = TestPlan("http://127.0.0.1:9", c.keywords);
        plan.mode = c.mode;
        plan.site = c.site;
        if (c.siteList)
            plan.sites = std::make_shared<const query::SiteList>();
        t.run.Start(plan);
        EXPECT_EQ(t.events.events, Events{c.event}) << c.name;
        EXPECT_EQ(t.run.State(), RunState::Idle) << c.name;
        EXPECT_FALSE(t.pool.IsHalted()) << c.name;
        EXPECT_EQ(t.Table().RowCount(), 0) << c.name;
    }
    // A multi-site plan may have a list without sites: the front end checks what the user typed.
    EXPECT_EQ(CheckStartInputs({RunMode::MultiSite, true, true}), std::nullopt);
}

TEST(QueryRun, PauseAndResumeLoseNoRow)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 12, ranks));
    plan.threads = 2;
    bool paused = false;
    t.waits.onDelay = [&](std::size_t count) {
        if (count == 6 && !paused) {
            paused = true;
            t.run.Pause();
            EXPECT_EQ(t.run.State(), RunState::Paused);
            QTimer::singleShot(200ms, [&] { t.run.Resume(); });
        }
    };
    t.run.Start(plan);
    EXPECT_TRUE(paused);
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), ranks[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(t.events.RowsDone().size(), 12u);
}

TEST(QueryRun, StopDuringASubmitWaitEndsTheRun)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 5, ranks));
    Behaviour hang;
    hang.hang = true;
    engine.SetKeywordBehaviour(RawWd(Gbk("词0")), hang);
    plan.threads = 1;
    QTimer::singleShot(300ms, [&] { t.run.Stop(); });
    const auto start = std::chrono::steady_clock::now();
    t.run.Start(plan);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s); // only against a hang
    EXPECT_EQ(t.run.State(), RunState::Idle);
    EXPECT_EQ(t.events.events,
        (Events{"state:running", "started:5", "state:stopping", "finishing", "state:idle", "finished"}));
    EXPECT_TRUE(t.events.summary.stopped);
    EXPECT_EQ(t.events.summary.unqueried, 0); // a stopped run's rows are not counted as unqueried
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), "") << row; // the hanging task was abandoned, the rest never ran
    EXPECT_TRUE(t.events.RowsDone().empty()); // an abandoned task tells nothing
}

TEST(QueryRun, SmartWaitComesAfterRowsNMinusOneThen2NMinusOne)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 9, ranks));
    plan.smartWait = SmartWait{3, 2};
    plan.interval = 7ms;
    t.run.Start(plan);

    // Per row: 200, the interval, and after rows 2, 5 and 8 the smart wait; then the end's 1000.
    std::vector<long long> expected;
    for (int row = 1; row <= 9; ++row) {
        expected.push_back(200);
        expected.push_back(7);
        if ((row + 1) % 3 == 0)
            expected.push_back(120000);
    }
    expected.push_back(1000);
    EXPECT_EQ(t.waits.delays, expected);
    const Events smartWait{"state:smart wait", "smart-wait:2", "state:running", "smart-wait-end"};
    Events want{"state:running", "started:9"};
    for (int i = 0; i < 3; ++i)
        want.insert(want.end(), smartWait.begin(), smartWait.end());
    want.insert(want.end(), {"finishing", "state:idle", "finished"});
    EXPECT_EQ(t.events.events, want);
}

// The settings a run reads as it goes: tests change them between rounds.
class ChangingSettings final : public LiveSettings {
public:
    std::chrono::milliseconds Interval() override { return interval; }
    std::optional<run::SmartWait> SmartWait() override { return smartWait; }
    bool LandingPagesWanted() override { return false; }
    Text SiteDomain() override { return "site.example"; }

    std::chrono::milliseconds interval{5};
    std::optional<run::SmartWait> smartWait;
};

TEST(QueryRun, LiveSettingsAreReadEachRound)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    ChangingSettings live;
    run::ReportLists lists;
    test::RecordingObserver events;
    RecordingWaits waits;
    tasks::TaskPool pool;
    QueryRun run(lists, events, pool, waits, &live);
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 4, ranks));
    plan.interval = 999ms; // the plan's value is not what the run reads
    waits.onDelay = [&](std::size_t count) {
        if (count == 2) { // row 1's interval: from row 2 on, 9 ms and a smart wait every 2 rows
            live.interval = 9ms;
            live.smartWait = run::SmartWait{2, 1};
        }
    };
    run.Start(plan);
    EXPECT_EQ(waits.delays, (std::vector<long long>{200, 5, 60000, 200, 9, 200, 9, 60000, 200, 9, 1000}));
}

// Pause and resume in the middle of a smart wait, then a stop in the next one.
TEST(QueryRun, EventsOfPausesAndAStopDuringSmartWaits)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 6, ranks));
    plan.smartWait = SmartWait{2, 2};
    int smartWaits = 0;
    t.events.onEvent = [&](const std::string& event) {
        if (event != "smart-wait:2")
            return;
        if (++smartWaits == 1) {
            t.run.Pause(); // the wait goes on, and the run stays paused after it
            QTimer::singleShot(200ms, [&] { t.run.Resume(); });
        } else {
            t.run.Stop();
        }
    };
    t.run.Start(plan);
    EXPECT_EQ(t.events.events,
        (Events{"state:running", "started:6", "state:smart wait", "smart-wait:2", "state:paused", "smart-wait-end",
            "state:running", "state:smart wait", "smart-wait:2", "state:stopping", "finishing", "state:idle",
            "finished"}));
    EXPECT_TRUE(t.events.summary.stopped);
}

// On an engine that serves 20 results a page, a site at rank 45 takes three requests: the two
// further ones each wait the run's interval first and count toward the smart wait's N.
TEST(QueryRun, FurtherPagesArePacedAndCounted)
{
    FakeEngine engine;
    engine.SetPageSize(20);
    Text keywords;
    for (int i = 0; i < 3; ++i) {
        const Text keyword = Gbk("页") + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(60, "other.example");
        domains[44] = "site.example";
        engine.SetResults(RawWd(keyword), fake::MakeLinkedEntries(engine, domains, 60, std::to_string(i)));
    }
    run::RunPlan plan = TestPlan(engine.BaseUrl(), keywords);
    plan.threads = 1;
    plan.interval = 100ms;
    plan.smartWait = SmartWait{3, 3};
    TestRun t;
    // Each row's pages are all asked for before the run counts its requests for the smart wait.
    t.waits.onDelay = [&](std::size_t) {
        if (t.waits.delays.back() == 200) {
            const auto rows = std::count(t.waits.delays.begin(), t.waits.delays.end(), 200LL);
            EXPECT_TRUE(engine.WaitForRequests(static_cast<std::size_t>(rows) * 3, 10s));
        }
    };
    t.run.Start(plan);

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), "45") << row;
    // Requests 3, 6 and 9 (rows and further pages) each end a round on a multiple of 3, less one:
    // a smart wait after every row, where the rows alone would give one.
    EXPECT_EQ(std::count(t.events.events.begin(), t.events.events.end(), "smart-wait:3"), 3);
    const std::vector<fake::RecordedRequest> requests = engine.Requests();
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i % 3 == 0)
            continue; // a row's first page: paced by the run's loop
        EXPECT_GE(requests[i].arrived - requests[i - 1].ended, 100ms) << requests[i].target;
    }
}

TEST(QueryRun, AnAddedObserverHearsEveryEventAfterTheFirst)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    TestRun t;
    test::RecordingObserver second;
    t.run.AddObserver(second);
    std::vector<std::string> order;
    t.events.onEvent = [&](const std::string& event) { order.push_back("first " + event); };
    second.onEvent = [&](const std::string& event) { order.push_back("second " + event); };
    t.run.Start(TestPlan(engine.BaseUrl(), ServeKeywords(engine, 3, ranks)));
    EXPECT_EQ(second.events, t.events.events);
    EXPECT_EQ(second.RowsDone(), t.events.RowsDone());
    EXPECT_EQ(second.RowsDone().size(), 3u);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "first state:running");
    EXPECT_EQ(order[1], "second state:running");
}

TEST(QueryRun, NoUsableKeywordMeansNoTaskAndZeroCounts)
{
    TestRun t;
    t.run.Start(TestPlan("http://127.0.0.1:9", "\r\n\r\n"));
    EXPECT_EQ(t.Table().RowCount(), 0);
    EXPECT_EQ(CountRanks(t.Table()).total, 0);
    EXPECT_EQ(t.events.events, (Events{"state:running", "started:0", "finishing", "state:idle", "finished"}));
    EXPECT_EQ(t.events.summary.WithoutResultPage(), 0);
}

TEST(QueryRun, EndTellsHowManyKeywordsGotNoResultPage)
{
    for (const bool multiSite : {false, true}) {
        FakeEngine engine;
        std::vector<std::string> ranks;
        TestRun t;
        // Row 1 has its page, row 2 none (an empty answer), row 3 is sent to the verification
        // page, row 4 finds nothing.
        RunPlan plan = TestPlan(engine.BaseUrl(),
            ServeKeywords(engine, 1, ranks) + Gbk("空") + "\r\n" + Gbk("限") + "\r\n" + Gbk("无"));
        if (multiSite)
            test::MakeMultiSite(plan, "site.example");
        Behaviour verification;
        verification.status = 302;
        verification.headers = {{"Location", "/wappass.baidu.com/static/captcha/tuxing.html"}};
        engine.SetKeywordBehaviour(RawWd(Gbk("限")), verification);
        engine.SetPage(RawWd(Gbk("无")), "<div class=\"nors\"><p>很抱歉，没有找到与“无”相关的网页。</p></div>");
        t.run.Start(plan);

        const lists::ResultsTable& table = t.Table(plan.mode);
        ASSERT_EQ(table.RowCount(), 4) << multiSite;
        EXPECT_EQ(table.Cell(0, 2), "1") << multiSite;
        EXPECT_EQ(table.PageStatusOf(1), query::PageStatus::Failed) << multiSite;
        EXPECT_EQ(table.PageStatusOf(2), query::PageStatus::Blocked) << multiSite;
        EXPECT_EQ(table.PageStatusOf(3), query::PageStatus::NoResults) << multiSite;
        EXPECT_EQ(t.events.summary.pages.Missing(), 2) << multiSite;
        EXPECT_EQ(t.events.summary.WithoutResultPage(), 2) << multiSite;
        const auto done = t.events.RowsDone();
        ASSERT_EQ(done.size(), 4u) << multiSite;
        EXPECT_EQ(done[2].second, query::PageStatus::Blocked) << multiSite;
    }
}

// A thread starter that gives the first `threads` threads, then none.
tasks::ThreadStarter ThreadsUpTo(int threads)
{
    auto started = std::make_shared<int>(0);
    return [started, threads](std::function<void()> body) -> std::optional<std::thread> {
        if ((*started)++ >= threads)
            return std::nullopt;
        return std::thread(std::move(body));
    };
}

TEST(QueryRun, WhenNoThreadCanBeStartedTheRestIsCountedUnqueried)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    run::ReportLists lists;
    test::RecordingObserver events;
    RecordingWaits waits;
    tasks::TaskPool pool(ThreadsUpTo(2));
    QueryRun run(lists, events, pool, waits);
    run.Start(TestPlan(engine.BaseUrl(), ServeKeywords(engine, 5, ranks)));

    EXPECT_EQ(events.events, (Events{"state:running", "started:5", "finishing", "state:idle", "finished"}));
    EXPECT_FALSE(events.summary.stopped);
    EXPECT_EQ(events.summary.unqueried, 3);
    EXPECT_EQ(events.summary.WithoutResultPage(), 3);
    EXPECT_EQ(events.summary.pages[query::PageStatus::Unread], 3);
    EXPECT_EQ(lists.Table(RunMode::SingleSite).Cell(1, 2), ranks[1]);
    EXPECT_EQ(lists.Table(RunMode::SingleSite).Cell(2, 2), ""); // never queried
    EXPECT_EQ(events.RowsDone().size(), 2u);
    EXPECT_EQ(engine.Requests().size(), 2u);
}

TEST(QueryRun, Helpers)
{
    using Sites = query::SiteList;
    EXPECT_EQ(CutSiteList("a\r\n\r\nb\r\n"), (Sites{"a", "", "b"}));
    EXPECT_EQ(CutSiteList(""), Sites{});
    EXPECT_EQ(CutSiteList(" a \r\nb"), (Sites{" a ", "b"}));

    lists::ResultsTable table;
    for (int column = 0; column < 3; ++column)
        table.InsertColumn(column, "c");
    for (const char* rank : {"1", "3", "", "-", "100", "101"})
        table.AppendRow({"n", "k", rank});
    const RankStatistics counts = CountRanks(table);
    EXPECT_EQ(counts.total, 6);
    EXPECT_EQ(counts.top1, 1);
    EXPECT_EQ(counts.top3, 2);
    EXPECT_EQ(counts.top100, 3); // an empty cell is no rank

    RunSummary summary;
    summary.pages.Add(query::PageStatus::NoResults);
    summary.pages.Add(query::PageStatus::Unread);
    EXPECT_EQ(summary.WithoutResultPage(), 0) << "a page that found nothing is an answer";
    summary.pages.Add(query::PageStatus::Unrecognised);
    summary.unqueried = 2;
    EXPECT_EQ(summary.WithoutResultPage(), 3);
}

} // namespace
} // namespace pellorin::run
