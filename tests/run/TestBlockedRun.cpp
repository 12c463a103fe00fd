// Runs against an engine that answers some keywords with its verification page: the run backs
// off, asks those keywords again, tells each row done once with its last attempt, and a stop or
// a resume ends a back-off at once.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"

#include "run/BlockedPages.h"
#include "run/QueryRun.h"
#include "support/Gbk.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace pellorin::run {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using fake::Verification;
using query::PageStatus;
using test::Gbk;
using test::RawWd;
using test::TestPlan;
using test::TestRun;
using namespace std::chrono_literals;
using Events = std::vector<std::string>;

Text Keyword(int i)
{
    return Gbk("词") + std::to_string(i);
}

// Keywords 0..count-1, site.example first on each page.
Text ServeKeywords(FakeEngine& engine, int count)
{
    Text keywords;
    for (int i = 0; i < count; ++i) {
        keywords += Keyword(i) + "\r\n";
        engine.SetPage(RawWd(Keyword(i)),
            fake::BuildResultPage(fake::MakeLinkedEntries(engine, {"site.example", "other.example"}, 4), "q"));
    }
    return keywords;
}

// The back-off lengths the run told, in order (milliseconds).
std::vector<long long> BackOffs(const Events& events)
{
    std::vector<long long> lengths;
    for (const std::string& event : events) {
        if (event.starts_with("back-off:"))
            lengths.push_back(std::stoll(event.substr(9)));
    }
    return lengths;
}

std::size_t RequestsFor(const FakeEngine& engine, const Text& keyword)
{
    const std::string wd = "wd=" + RawWd(keyword);
    const auto requests = engine.Requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
        [&](const fake::RecordedRequest& r) { return r.target.find(wd) != std::string::npos; }));
}

RunPlan BackOffPlan(const FakeEngine& engine, Text keywords, std::chrono::milliseconds first = 100ms,
    std::chrono::milliseconds longest = 250ms)
{
    RunPlan plan = TestPlan(engine.BaseUrl(), std::move(keywords));
    plan.backOff = BlockedBackOff{first, longest};
    plan.endPause = 0ms;
    return plan;
}

TEST(BackOffTimes, DoubleUpToTheLongestAndStartOverAfterAServedPage)
{
    struct Case {
        const char* name;
        BlockedBackOff settings;
        std::vector<long long> seconds; // five back-offs in a row
    } cases[] = {
        {"Default", {}, {300, 600, 1200, 2400, 3600}},
        {"LongestReachedExactly", {1s, 4s}, {1, 2, 4, 4, 4}},
        {"LongestBelowFirst", {10s, 5s}, {10, 10, 10, 10, 10}},
        {"Zero", {0s, 0s}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BackOffTimes times(c.settings);
        std::vector<long long> seconds;
        for (int i = 0; i < 5; ++i)
            seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(times.Next()).count());
        EXPECT_EQ(seconds, c.seconds) << c.name;
        times.Reset();
        EXPECT_EQ(times.Next(), c.settings.first) << c.name;
    }
}

TEST(BlockedPages, ATakeIsFreshOnlyForAttemptsOfTheCurrentRound)
{
    BlockedPages blocked;
    EXPECT_FALSE(blocked.Any());
    blocked.Blocked(3, 0);
    blocked.Blocked(1, 1);
    EXPECT_TRUE(blocked.Any());
    const BlockedPages::Taken first = blocked.Take(1);
    EXPECT_EQ(first.rows, (std::vector<int>{3, 1}));
    EXPECT_TRUE(first.fresh);
    EXPECT_FALSE(blocked.Any());

    blocked.Blocked(2, 0); // sent before the latest back-off began
    const BlockedPages::Taken second = blocked.Take(1);
    EXPECT_EQ(second.rows, std::vector<int>{2});
    EXPECT_FALSE(second.fresh);

    blocked.Served(1);
    EXPECT_TRUE(blocked.ServedIn(1));
    EXPECT_FALSE(blocked.ServedIn(0));
}

// A keyword blocked K times, alone in its run: a back-off before each further attempt, doubled
// each time, and at most three further attempts.
TEST(BlockedRun, BacksOffThenAsksTheKeywordAgain)
{
    struct Case {
        const char* name;
        bool multiSite;
        Verification form;
        std::size_t blocked; // requests answered with the verification page
        std::vector<long long> backOffs;
        std::size_t requests;
        PageStatus status;
        std::string rank;
    } cases[] = {
        {"BlockedOnce", false, Verification::Page, 1, {100}, 2, PageStatus::Results, "1"},
        {"BlockedTwiceRedirect", false, Verification::Redirect, 2, {100, 200}, 3, PageStatus::Results, "1"},
        {"MultiSiteBlockedOnce", true, Verification::Redirect, 1, {100}, 2, PageStatus::Results, "1"},
        {"AlwaysBlocked", false, Verification::Page, FakeEngine::kEveryRequest, {100, 200, 250}, 4,
            PageStatus::Blocked, "-"},
        {"MultiSiteAlwaysBlocked", true, Verification::Page, FakeEngine::kEveryRequest, {100, 200, 250}, 4,
            PageStatus::Blocked, "-"},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        TestRun t(/*longestWait=*/10'000); // the back-offs really wait
        RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 1));
        if (c.multiSite)
            test::MakeMultiSite(plan, "site.example");
        engine.SetVerification(RawWd(Keyword(0)), c.blocked, c.form);
        t.run.Start(plan);

        const lists::ResultsTable& table = t.Table(plan.mode);
        EXPECT_EQ(table.Cell(0, 2), c.rank) << c.name;
        EXPECT_EQ(table.PageStatusOf(0), c.status) << c.name;
        EXPECT_EQ(BackOffs(t.events.events), c.backOffs) << c.name;
        EXPECT_EQ(RequestsFor(engine, Keyword(0)), c.requests) << c.name;
        // Told done once, with its last attempt; counted once.
        EXPECT_EQ(t.events.RowsDone(), (std::vector<std::pair<int, PageStatus>>{{0, c.status}})) << c.name;
        EXPECT_EQ(t.events.summary.pages[c.status], 1) << c.name;
        EXPECT_FALSE(t.events.summary.stopped) << c.name;
        // Each further request came no sooner than its back-off after the one before.
        const auto requests = engine.Requests();
        for (std::size_t i = 1; i < requests.size() && i <= c.backOffs.size(); ++i)
            EXPECT_GE(requests[i].arrived - requests[i - 1].arrived, std::chrono::milliseconds(c.backOffs[i - 1]))
                << c.name << " " << i;
        EXPECT_EQ(std::count(t.events.states.begin(), t.events.states.end(), RunState::BackingOff),
            static_cast<long>(c.backOffs.size()))
            << c.name;
        EXPECT_EQ(t.run.State(), RunState::Idle) << c.name;
    }
}

// The verification page on a keyword's second page, once: the site was not found before it, so
// the row is blocked like a first page, backs off and is asked again; in a multi-site run the
// site found on the first page keeps its rank.
TEST(BlockedRun, ALaterPageBlockedBacksOffAndAsksAgain)
{
    for (const bool multiSite : {false, true}) {
        FakeEngine engine;
        engine.SetPageSize(20);
        std::vector<std::string> domains(150, "filler.example");
        domains[4] = "early.example";
        domains[44] = "site.example";
        engine.SetResults(RawWd(Keyword(0)), fake::MakeLinkedEntries(engine, domains, 150, "b"));
        engine.SetPathBehaviour("/s?wd=" + RawWd(Keyword(0)) + "&rn=100&pn=20",
            fake::VerificationAnswer(Verification::Page, RawWd(Keyword(0))), /*requests=*/1);
        TestRun t(/*longestWait=*/10'000);
        RunPlan plan = BackOffPlan(engine, Keyword(0) + "\r\n");
        if (multiSite)
            test::MakeMultiSite(plan, "early.example\r\nsite.example");
        t.run.Start(plan);

        const lists::ResultsTable& table = t.Table(plan.mode);
        EXPECT_EQ(BackOffs(t.events.events), (std::vector<long long>{100})) << multiSite;
        EXPECT_EQ(table.PageStatusOf(0), PageStatus::Results) << multiSite;
        EXPECT_EQ(table.Cell(0, 2), multiSite ? "5" : "45") << multiSite;
        if (multiSite) {
            EXPECT_EQ(table.Cell(0, 3), "45");
        }
        EXPECT_EQ(t.events.RowsDone(), (std::vector<std::pair<int, PageStatus>>{{0, PageStatus::Results}}));
        EXPECT_EQ(RequestsFor(engine, Keyword(0)), 5u) << multiSite; // 2 pages, then 3
    }
}

TEST(BlockedRun, AServedPageBringsTheFirstBackOffBackAndEveryRowIsToldOnce)
{
    FakeEngine engine;
    TestRun t;
    RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 6));
    plan.threads = 1;
    engine.SetVerification(RawWd(Keyword(1)), 1);
    engine.SetVerification(RawWd(Keyword(4)), 1);
    t.run.Start(plan);

    // Pages were served between the two verification pages: both back-offs are the first.
    EXPECT_EQ(BackOffs(t.events.events), (std::vector<long long>{100, 100}));
    const auto done = t.events.RowsDone();
    ASSERT_EQ(done.size(), 6u);
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(done[static_cast<std::size_t>(row)], std::pair(row, PageStatus::Results)) << row;
        EXPECT_EQ(t.Table().Cell(row, 2), "1") << row;
    }
    EXPECT_EQ(engine.Requests().size(), 8u);
    EXPECT_EQ(t.events.summary.pages[PageStatus::Results], 6);
    EXPECT_EQ(CountRanks(t.Table()).top1, 6);
}

// Keywords whose verification pages come while other tasks are under way, all sent before the
// first back-off began: one back-off for all of them, not one each.
TEST(BlockedRun, SeveralTasksBlockedAtOnceStartOneBackOff)
{
    FakeEngine engine;
    TestRun t;
    RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 3));
    plan.threads = 3;
    // Each answer comes late enough for all three to be under way together.
    Behaviour slowVerification;
    slowVerification.delay = 1500ms;
    slowVerification.body = "<html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head></html>";
    for (int i = 0; i < 3; ++i)
        engine.SetKeywordBehaviour(RawWd(Keyword(i)), slowVerification);
    t.run.Start(plan);

    // Four attempts each, a back-off before each further round of the three.
    EXPECT_EQ(BackOffs(t.events.events), (std::vector<long long>{100, 200, 250}));
    EXPECT_EQ(engine.Requests().size(), 12u);
    const auto done = t.events.RowsDone();
    ASSERT_EQ(done.size(), 3u);
    for (const auto& [row, status] : done)
        EXPECT_EQ(status, PageStatus::Blocked) << row;
    EXPECT_EQ(t.events.summary.pages.Missing(), 3);
}

TEST(BlockedRun, StopEndsABackOffAtOnce)
{
    FakeEngine engine;
    TestRun t(/*longestWait=*/3'600'000);
    RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 3), 600s, 3600s);
    engine.SetVerification(RawWd(Keyword(0)), FakeEngine::kEveryRequest);
    t.events.onEvent = [&](const std::string& event) {
        if (event == "back-off:600000")
            QTimer::singleShot(100ms, [&] { t.run.Stop(); });
    };
    const auto start = std::chrono::steady_clock::now();
    t.run.Start(plan);

    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s); // only against a hang
    const Events& events = t.events.events;
    const auto backOff = std::find(events.begin(), events.end(), "back-off:600000");
    ASSERT_NE(backOff, events.end());
    EXPECT_EQ(*(backOff - 1), "state:backing off");
    EXPECT_EQ(Events(backOff + 1, events.end()), (Events{"state:stopping", "finishing", "state:idle", "finished"}));
    EXPECT_TRUE(t.events.summary.stopped);
    EXPECT_EQ(t.run.State(), RunState::Idle);
    EXPECT_EQ(RequestsFor(engine, Keyword(0)), 1u);
    // The keyword waiting to be asked again is told done with its last attempt.
    const auto done = t.events.RowsDone();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front(), std::pair(0, PageStatus::Blocked));
    EXPECT_EQ(t.events.summary.pages[PageStatus::Blocked], 1);
}

TEST(BlockedRun, ResumeEndsABackOffEarly)
{
    FakeEngine engine;
    TestRun t(/*longestWait=*/3'600'000);
    RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 2), 600s, 3600s);
    engine.SetVerification(RawWd(Keyword(0)), 1);
    t.events.onEvent = [&](const std::string& event) {
        if (event == "back-off:600000")
            QTimer::singleShot(100ms, [&] { t.run.Resume(); });
    };
    const auto start = std::chrono::steady_clock::now();
    t.run.Start(plan);

    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s); // only against a hang
    const Events& events = t.events.events;
    const auto backOff = std::find(events.begin(), events.end(), "back-off:600000");
    ASSERT_NE(backOff, events.end());
    ASSERT_LT(backOff + 2, events.end());
    EXPECT_EQ(*(backOff + 1), "state:running");
    EXPECT_EQ(*(backOff + 2), "back-off-end");
    EXPECT_FALSE(t.events.summary.stopped);
    EXPECT_EQ(t.Table().Cell(0, 2), "1");
    EXPECT_EQ(t.Table().PageStatusOf(0), PageStatus::Results);
    EXPECT_EQ(t.events.RowsDone().size(), 2u);
}

// A pause during a back-off lets it run out and holds the run until the resume.
TEST(BlockedRun, APauseDuringABackOffHoldsTheRunPastIt)
{
    FakeEngine engine;
    TestRun t(/*longestWait=*/10'000);
    RunPlan plan = BackOffPlan(engine, ServeKeywords(engine, 2), 200ms, 200ms);
    engine.SetVerification(RawWd(Keyword(0)), 1);
    std::size_t requestsAtBackOffEnd = 0;
    std::size_t requestsAtResume = 0;
    t.events.onEvent = [&](const std::string& event) {
        if (event == "back-off:200") {
            t.run.Pause();
        } else if (event == "back-off-end") {
            EXPECT_EQ(t.run.State(), RunState::Paused);
            requestsAtBackOffEnd = engine.Requests().size();
            QTimer::singleShot(300ms, [&] {
                requestsAtResume = engine.Requests().size();
                t.run.Resume();
            });
        }
    };
    t.run.Start(plan);

    EXPECT_GE(requestsAtBackOffEnd, 1u);
    EXPECT_EQ(requestsAtResume, requestsAtBackOffEnd); // nothing asked while paused
    EXPECT_EQ(engine.Requests().size(), 3u);
    const std::vector<RunState> expected{
        RunState::Running, RunState::BackingOff, RunState::Paused, RunState::Running, RunState::Idle};
    EXPECT_EQ(t.events.states, expected);
    EXPECT_EQ(t.Table().Cell(0, 2), "1");
    EXPECT_EQ(t.events.RowsDone().size(), 2u);
}

// The system gives one thread, whose task starts only once the next thread has been refused: the
// first keyword meets the verification page after the run has stopped submitting. It keeps that
// page and is told done; the other two were never queried.
TEST(BlockedRun, ARowBlockedWhenNoThreadIsLeftIsToldDoneWithItsPage)
{
    auto refused = std::make_shared<std::promise<void>>();
    auto starts = std::make_shared<int>(0);
    tasks::ThreadStarter oneThread = [refused, starts, refusedYet = refused->get_future().share()](
                                         std::function<void()> body) -> std::optional<std::thread> {
        if (++*starts > 1) {
            if (*starts == 2)
                refused->set_value();
            return std::nullopt;
        }
        return std::thread([body = std::move(body), refusedYet] {
            refusedYet.wait();
            body();
        });
    };
    FakeEngine engine;
    TestRun t(/*longestWait=*/10'000, oneThread);
    engine.SetVerification(RawWd(Keyword(0)), FakeEngine::kEveryRequest);
    t.run.Start(BackOffPlan(engine, ServeKeywords(engine, 3)));

    EXPECT_EQ(t.events.RowsDone(), (std::vector<std::pair<int, PageStatus>>{{0, PageStatus::Blocked}}));
    EXPECT_EQ(t.events.summary.unqueried, 2);
    EXPECT_EQ(t.events.summary.pages[PageStatus::Blocked], 1);
    EXPECT_TRUE(BackOffs(t.events.events).empty());
    EXPECT_EQ(RequestsFor(engine, Keyword(0)), 1u);
}

} // namespace
} // namespace pellorin::run
