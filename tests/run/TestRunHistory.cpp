// Runs recorded in the rank history: RunHistory between a run and its front end.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "history/SqliteHistoryStore.h"
#include "web/Encodings.h"

#include "history/HistoryFixtures.h"
#include "run/RunHistory.h"
#include "support/Gbk.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace pellorin::run {
namespace {

using fake::FakeEngine;
using history::test::TemporaryFolder;
using test::Gbk;
using test::TestPlan;

// A run whose observer and report list are a RunHistory over the recording ones.
struct HistoryRun {
    ReportLists lists;
    test::RecordingObserver events;
    test::RecordingWaits waits;
    // Members are built in declaration order, so the history must come after the events and lists
    // it wraps and before the run that takes it, or it would be handed references to members not
    // yet constructed.
    RunHistory history{events, lists};
    tasks::TaskPool pool;
    // The history is passed twice, as the run's observer and as its report lists, so every event
    // and row reaches the recording ones only through it.
    QueryRun run{history, history, pool, waits};
};

// count keywords; keyword i has the site at block ranks[i] (0: nowhere) on its page.
Text Serve(FakeEngine& engine, const std::vector<int>& ranks, const char* site = "site.example")
{
    Text keywords;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        const Text keyword = Gbk("词") + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(6, "other.example");
        // A rank of 0 leaves all six entries on other.example, so that keyword's row reads "-" in
        // the tests below.
        if (ranks[i] > 0)
            domains[static_cast<std::size_t>(ranks[i] - 1)] = site;
        // The page is registered under the keyword's URL-encoded form, the same key later handed
        // to SetVerification.
        engine.SetPage(web::UrlEncodeUtf8(keyword, true, true),
            fake::BuildResultPage(fake::MakeLinkedEntries(engine, domains, 6, std::to_string(i)), "q"));
    }
    return keywords;
}

// A keyword asked again after a verification page is one row of the check, with its last attempt.
TEST(RunHistory, AKeywordAskedAgainIsRecordedOnceWithItsLastAttempt)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);
    RunPlan plan = TestPlan(engine.BaseUrl(), Serve(engine, {3, 2}));
    // A 50 ms back-off keeps the retry quick; its bounds also show up in the check's settings text
    // below.
    plan.backOff = BlockedBackOff{std::chrono::milliseconds(50), std::chrono::milliseconds(50)};
    // The test expects a single verification answer for 词0 before the keyword's retry succeeds.
    engine.SetVerification(web::UrlEncodeUtf8(Gbk("词0"), true, true), 1);
    t.run.Start(plan);
    // Start returns with the run over, but the store is read only after the history's writes are
    // done.
    t.history.WaitUntilWritten();

    const auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 1u);
    // Two keywords give two rows, though 词0 was asked twice.
    EXPECT_EQ(checks[0].results, 2);
    // The backoff part appears only when the plan has one; compare the settings of a plan without
    // it further down.
    EXPECT_EQ(checks[0].settings, "threads=4 interval=0ms landing=off backoff=50-50ms");
    const auto series = store.Series("site.example", std::string_view(Gbk("词0")));
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].points.size(), 1u);
    EXPECT_EQ(series[0].points[0].rank, "3");
    EXPECT_EQ(series[0].points[0].page, "ok");
}

TEST(RunHistory, RecordsEveryRunAndKnowsEachRowsPreviousRank)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);

    t.run.Start(TestPlan(engine.BaseUrl(), Serve(engine, {3, 0, 5, 2})));
    t.history.WaitUntilWritten();
    // On the first run the store held nothing for these keywords, so no row has a previous rank.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(t.history.Previous(row, 0), std::nullopt) << "nothing before the first run";

    t.run.Start(TestPlan(engine.BaseUrl(), Serve(engine, {1, 4, 0, 2})));
    t.history.WaitUntilWritten();
    // These are the first run's ranks; the 0 there became "-".
    const std::vector<std::string> before{"3", "-", "5", "2"};
    for (int row = 0; row < 4; ++row) {
        auto previous = t.history.Previous(row, 0);
        ASSERT_TRUE(previous) << row;
        EXPECT_EQ(previous->rank, before[static_cast<std::size_t>(row)]);
    }
    // Site index 1 does not exist in a single-site run, so there is no previous rank.
    EXPECT_EQ(t.history.Previous(0, 1), std::nullopt); // a single-site run has one site
    EXPECT_EQ(t.history.Error(), std::nullopt);

    // The front end heard every event as without the history.
    EXPECT_EQ(t.events.finished, 2);
    // Four rows in each of the two runs.
    EXPECT_EQ(t.events.RowsDone().size(), 8u);

    const auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 2u);
    for (const history::Check& check : checks) {
        EXPECT_EQ(check.end, history::CheckEnd::Finished);
        EXPECT_EQ(check.results, 4);
        EXPECT_EQ(check.sites, std::vector<Text>{"site.example"});
        EXPECT_EQ(check.searchBase, engine.BaseUrl());
        EXPECT_EQ(check.settings, "threads=4 interval=0ms landing=off");
    }
    const auto series = store.Series("site.example", std::string_view(Gbk("词0")));
    ASSERT_EQ(series.size(), 1u);
    // One point per run, in run order.
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].rank, "3");
    EXPECT_EQ(series[0].points[1].rank, "1");
    EXPECT_EQ(series[0].points[1].page, "ok");
}

// The previous rank is the keyword's last answer from the engine: a check whose page was the
// verification page says nothing of the site. And the site is the same whatever its letter case.
TEST(RunHistory, ThePreviousRankPassesOverABlockedCheckAndTheSitesLetterCase)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);
    t.run.Start(TestPlan(engine.BaseUrl(), Serve(engine, {3, 2})));
    t.history.WaitUntilWritten();
    const std::string blocked = web::UrlEncodeUtf8(Gbk("词0"), true, true);
    // With no back-off in this plan, the blocked row is not asked again and keeps the verification
    // page.
    engine.SetVerification(blocked, FakeEngine::kEveryRequest); // no back-off: the row keeps the page
    t.run.Start(TestPlan(engine.BaseUrl(), Serve(engine, {3, 1})));
    t.history.WaitUntilWritten();
    ASSERT_EQ(t.lists.Table(RunMode::SingleSite).PageStatusOf(0), query::PageStatus::Blocked);

    // A count of 0 ends the verification answers before the third run.
    engine.SetVerification(blocked, 0);
    RunPlan plan = TestPlan(engine.BaseUrl(), Serve(engine, {1, 1}));
    // Same site in other letter case; the store still knows it as "site.example".
    plan.site = "Site.EXAMPLE";
    t.run.Start(plan);
    t.history.WaitUntilWritten();
    ASSERT_EQ(t.lists.Table(RunMode::SingleSite).Cell(0, 2), "1");
    const auto first = t.history.Previous(0, 0);
    ASSERT_TRUE(first);
    // The second run's check is skipped because its page was blocked, so the previous rank comes
    // from the first check.
    EXPECT_EQ(first->rank, "3"); // the first run's, not the "-" of the blocked one
    EXPECT_EQ(first->check, store.Checks().at(0).id);
    // Row 1 was not blocked, so its previous rank is the second run's "1".
    EXPECT_EQ(t.history.Previous(1, 0)->rank, "1");
    EXPECT_EQ(store.Sites(), std::vector<Text>{"site.example"});
    // All three checks are points of the series, the blocked one included, and the lookup ignores
    // letter case.
    EXPECT_EQ(store.Series("SITE.example", std::string_view(Gbk("词0"))).at(0).points.size(), 3u);
}

TEST(RunHistory, AMultiSiteRunKeepsARowPerSite)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);
    RunPlan plan = TestPlan(engine.BaseUrl(), Serve(engine, {2, 0}));
    // Two sites: other.example appears on every page, while site.example appears only on 词0's.
    test::MakeMultiSite(plan, "other.example\r\nsite.example");
    t.run.Start(plan);
    t.history.WaitUntilWritten();

    const auto check = store.LastCheckOfSite("site.example");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->mode, history::CheckMode::MultiSite);
    EXPECT_EQ(check->sites, (std::vector<Text>{"other.example", "site.example"}));
    // Two keywords times two sites.
    EXPECT_EQ(check->results, 4);
    // Rows are kept in the order their queries ended: look them up by keyword.
    const auto site = store.Series("site.example", std::nullopt);
    ASSERT_EQ(site.size(), 2u);
    for (const history::KeywordSeries& series : site)
        EXPECT_EQ(series.points.at(0).rank, series.keyword == Gbk("词0") ? "2" : "-") << series.keyword;
    // Column 2 is the first site's column, so the stored rank must match what the table shows.
    EXPECT_EQ(store.Series("other.example", std::nullopt).at(0).points.at(0).rank,
        t.lists.Table(RunMode::MultiSite).Cell(0, 2));
}

TEST(RunHistory, AStoppedRunKeepsTheRowsItHadDoneAndSaysItWasStopped)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);
    // Forty rows on one thread with a 100 ms interval leave time to stop well before the end.
    RunPlan plan = TestPlan(engine.BaseUrl(), Serve(engine, std::vector<int>(40, 1)));
    plan.threads = 1;
    plan.interval = std::chrono::milliseconds(100);
    // Stop once a few rows are done, from the run's own thread.
    t.waits.onDelay = [&](std::size_t delays) {
        // Each row adds two delays, a 200 and the interval, so the fourth delay is the second
        // row's interval.
        if (delays == 4)
            QTimer::singleShot(0, [&] { t.run.Stop(); });
    };
    t.run.Start(plan);
    t.history.WaitUntilWritten();

    EXPECT_TRUE(t.events.summary.stopped);
    const auto check = store.LastCheckOfSite("site.example");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->end, history::CheckEnd::Stopped);
    // Only rows told done are in the check.
    EXPECT_EQ(check->results, static_cast<long long>(t.events.RowsDone().size()));
    EXPECT_LT(check->results, 40);
}

// A stop during a back-off: the keywords waiting to be asked again are rows of the check, with
// the verification page of their last attempt.
TEST(RunHistory, AStopDuringABackOffRecordsTheRowsWaitingToBeAskedAgain)
{
    FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store(folder / "history.sqlite");
    HistoryRun t;
    t.history.SetStore(&store);
    RunPlan plan = TestPlan(engine.BaseUrl(), Serve(engine, {3, 2}));
    plan.threads = 1;
    // A back-off of ten minutes or more cannot end within the test, so only the stop ends it.
    plan.backOff = BlockedBackOff{std::chrono::minutes(10), std::chrono::minutes(60)};
    engine.SetVerification(web::UrlEncodeUtf8(Gbk("词0"), true, true), FakeEngine::kEveryRequest);
    t.events.onEvent = [&](const std::string& event) {
        // The stop is made inside the back-off event, while the row waits to be asked again.
        if (event.starts_with("back-off:"))
            t.run.Stop();
    };
    t.run.Start(plan);
    t.history.WaitUntilWritten();

    EXPECT_TRUE(t.events.summary.stopped);
    const auto done = t.events.RowsDone();
    ASSERT_FALSE(done.empty());
    // The waiting row is still told done, with the page status of its last attempt.
    EXPECT_EQ(done.front(), std::pair(0, query::PageStatus::Blocked));
    const auto check = store.LastCheckOfSite("site.example");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->end, history::CheckEnd::Stopped);
    EXPECT_EQ(check->results, static_cast<long long>(done.size()));
    const auto series = store.Series("site.example", std::string_view(Gbk("词0")));
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].points.size(), 1u);
    // The blocked attempt is stored with no rank and a "blocked" page.
    EXPECT_EQ(series[0].points[0].rank, "-");
    EXPECT_EQ(series[0].points[0].page, "blocked");
}

TEST(RunHistory, WithoutAStoreNothingIsKeptAndTheRunIsTheSame)
{
    FakeEngine engine;
    HistoryRun t;
    // No SetStore call, so the history only passes events through.
    t.run.Start(TestPlan(engine.BaseUrl(), Serve(engine, {1, 2})));
    t.history.WaitUntilWritten();
    EXPECT_EQ(t.events.events,
        (std::vector<std::string>{"state:running", "started:2", "finishing", "state:idle", "finished"}));
    // Without a store there is nothing to look a previous rank up in.
    EXPECT_EQ(t.history.Previous(0, 0), std::nullopt);
    EXPECT_EQ(t.history.Error(), std::nullopt);
}

TEST(RunHistory, AFullDiskIsToldOnceAndTheRunGoesOn)
{
    FakeEngine engine;
    TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    { history::SqliteHistoryStore make(path); }
    // Capping SQLite at six pages makes writes fail with a full database soon into the run.
    history::SqliteHistoryStore store(path, {.busyTimeoutMs = 1000, .maxPageCount = 6});
    HistoryRun t;
    t.history.SetStore(&store);
    // Atomic because the listener may be called from the history's writing thread rather than the
    // test's.
    std::atomic<int> told{0};
    t.history.SetProblemListener([&](const history::HistoryError& error) {
        EXPECT_EQ(error.kind(), history::HistoryError::Kind::Full);
        ++told;
    });
    // Keywords long enough to fill a few pages at once.
    Text keywords;
    for (int i = 0; i < 30; ++i)
        keywords += std::string(3000, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\r\n";
    t.run.Start(TestPlan(engine.BaseUrl(), keywords));
    t.history.WaitUntilWritten();

    // The run itself finishes normally and reports every row despite the failed writes.
    EXPECT_EQ(t.events.finished, 1);
    EXPECT_EQ(t.events.RowsDone().size(), 30u);
    ASSERT_TRUE(t.history.Error());
    EXPECT_EQ(t.history.Error()->kind(), history::HistoryError::Kind::Full);
    // Many writes fail, yet the listener hears of it only once, and the same error stays available
    // from Error().
    EXPECT_EQ(told.load(), 1);
}

} // namespace
} // namespace pellorin::run
