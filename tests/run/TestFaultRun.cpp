// Whole runs against an engine that misbehaves for some keywords: resets, hangs past the
// time-out, slow drips, error statuses, redirect loops, 50 MB bodies and invalid UTF-8. The
// run completes, every row holds a rank or "-", the healthy rows are right, and a stop ends
// every task at once.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "query/SiteQueries.h"
#include "tasks/TaskPool.h"

#include "run/QueryRun.h"
#include "support/Gbk.h"
#include "support/HeapInUse.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace pellorin::run {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::TestPlan;
using test::TestRun;
using test::Gbk;
using test::RawWd;
using test::RecordingWaits;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kKeywords = 200;
constexpr auto kTimeout = 1500ms;

enum class Fault { None, Reset, Hang, Drip, ServerError, RedirectLoop, Huge, InvalidUtf8, Slow };

// Most keywords are healthy; every 25th of each kind misbehaves (every 50th hangs, as a hang
// holds its task for the whole time-out).
Fault FaultOf(int i, bool hangs = true)
{
    switch (i % 25) {
    case 1:
        return Fault::Reset;
    case 3:
        return hangs && i % 50 == 3 ? Fault::Hang : Fault::None;
    case 5:
        return Fault::Drip;
    case 7:
        return Fault::ServerError;
    case 9:
        return Fault::RedirectLoop;
    case 11:
        return Fault::Huge;
    case 13:
        return Fault::InvalidUtf8;
    case 15:
        return Fault::Slow;
    default:
        return Fault::None;
    }
}

// Whether the engine's answer still carries the page, so that the row must hold its true rank.
bool PageArrives(Fault fault)
{
    return fault == Fault::None || fault == Fault::Drip || fault == Fault::InvalidUtf8 || fault == Fault::Slow;
}

struct ExpectedRow {
    std::string rank;    // "-" when the site is not on the page
    std::string landing; // of the ranked result
    Fault fault;
};

// Keyword i's page shows site.example in block (i % 6) + 1, or nowhere when i % 6 is 5; its
// landing page is the one the engine redirects that block's link to.
Text ServeFaultyKeywords(FakeEngine& engine, int count, std::vector<ExpectedRow>& expected, bool hangs = true)
{
    Text keywords;
    for (int i = 0; i < count; ++i) {
        const Text keyword = Gbk("词") + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(6, "other.example");
        const bool present = i % 6 < 5;
        if (present)
            domains[static_cast<std::size_t>(i % 6)] = "site.example";
        const auto entries = fake::MakeLinkedEntries(engine, domains, domains.size(), std::to_string(i));
        const std::string page = fake::BuildResultPage(entries, "q");
        engine.SetPage(RawWd(keyword), page);

        const Fault fault = FaultOf(i, hangs);
        ExpectedRow row{"-", " ", fault};
        if (present && PageArrives(fault)) {
            const std::string& href = entries[static_cast<std::size_t>(i % 6)].href;
            const std::string id = href.substr(href.find("url=") + 4);
            row = {std::to_string(i % 6 + 1), "http://www.site.example/landing/" + id, fault};
        }
        expected.push_back(row);

        Behaviour behaviour;
        switch (fault) {
        case Fault::None:
            continue;
        case Fault::Reset:
            behaviour.reset = true;
            break;
        case Fault::Hang:
            behaviour.hang = true;
            break;
        case Fault::Drip:
            behaviour.dripChunkBytes = page.size() / 8 + 1;
            behaviour.dripInterval = 40ms;
            break;
        case Fault::ServerError:
            behaviour.status = 500;
            behaviour.body = "<html><body>Internal Server Error</body></html>";
            break;
        case Fault::RedirectLoop:
            behaviour.status = 302;
            behaviour.headers = {{"Location", "/s?wd=" + RawWd(keyword) + "&rn=100"}};
            behaviour.body = "<html><body>Moved</body></html>";
            break;
        case Fault::Huge:
            behaviour.generatedBodyBytes = 50u << 20;
            break;
        case Fault::InvalidUtf8:
            behaviour.malformedUtf8 = true;
            break;
        case Fault::Slow:
            behaviour.delay = 300ms;
            break;
        }
        engine.SetKeywordBehaviour(RawWd(keyword), behaviour);
    }
    return keywords;
}

bool IsRankOrDash(const Text& cell)
{
    return cell == "-" || (!cell.empty() && cell.size() <= 3 && std::all_of(cell.begin(), cell.end(), [](char c) {
        return c >= '0' && c <= '9';
    }));
}

// A run of 200 keywords, 8 tasks at once, without the pacing (the waits are cut to nothing).
class FaultRunTest : public ::testing::TestWithParam<bool> {
protected:
    FaultRunTest()
        : plan(TestPlan(engine.BaseUrl()))
        , t(0)
    {
        plan.keywords = ServeFaultyKeywords(engine, kKeywords, expected);
        plan.threads = 8;
        if (GetParam())
            test::MakeMultiSite(plan, "site.example\r\nother.example");
        plan.landingPages = true;
        plan.requestTimeout = kTimeout;
    }

    FakeEngine engine;
    std::vector<ExpectedRow> expected;
    RunPlan plan;
    TestRun t;
};

TEST_P(FaultRunTest, EveryRowGetsARankOrADashAndHealthyRowsAreRight)
{
    const bool multiSite = GetParam();
    t.run.Start(plan); // returns when the run is complete

    EXPECT_EQ(t.run.State(), RunState::Idle);
    EXPECT_FALSE(t.events.summary.stopped);
    // The keywords that got no result page are told at the end: those the engine reset, left
    // hanging, answered with an error or a redirect without end, or flooded.
    const auto noPage = std::count_if(expected.begin(), expected.end(), [](const ExpectedRow& row) {
        return row.fault == Fault::Reset || row.fault == Fault::Hang || row.fault == Fault::ServerError ||
            row.fault == Fault::RedirectLoop || row.fault == Fault::Huge;
    });
    EXPECT_EQ(t.events.summary.WithoutResultPage(), noPage);
    EXPECT_EQ(t.events.RowsDone().size(), static_cast<std::size_t>(kKeywords));
    const lists::ResultsTable& table = t.Table(plan.mode);
    ASSERT_EQ(table.RowCount(), kKeywords);
    const int rankColumn = multiSite ? 2 : query::kRankColumn;
    for (int row = 0; row < kKeywords; ++row) {
        const ExpectedRow& want = expected[static_cast<std::size_t>(row)];
        const Text rank = table.Cell(row, rankColumn);
        EXPECT_TRUE(IsRankOrDash(rank)) << row << ": " << rank;
        EXPECT_EQ(rank, want.rank) << row << " fault " << static_cast<int>(want.fault);
        if (multiSite) {
            EXPECT_TRUE(IsRankOrDash(table.Cell(row, 3))) << row; // other.example
        } else {
            EXPECT_EQ(table.Cell(row, query::kLandingColumn), want.landing) << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultRunTest, testing::Values(false, true),
    [](const auto& testCase) { return testCase.param ? "MultiSite" : "SingleSite"; });

// What the rows of a list hold on the heap: the cells and the texts too long to sit inside them.
std::size_t RowBytes(const lists::ResultsTable& table)
{
    std::size_t bytes = 0;
    for (int row = 0; row < table.RowCount(); ++row) {
        for (int column = 0; column < table.ColumnCount(); ++column) {
            const Text cell = table.Cell(row, column);
            bytes += sizeof(Text) + (cell.size() > 15 ? cell.size() + 1 : 0);
        }
    }
    return bytes;
}

TEST(FaultRun, MemoryGrowsWithTheKeywordsOnlyByTheirRows)
{
    // Fifty keywords with their faults (all but hangs, for time), repeated to make longer runs,
    // so that the engine's own pages do not grow with them.
    FakeEngine engine;
    std::vector<ExpectedRow> expected;
    const Text fifty = ServeFaultyKeywords(engine, 50, expected, /*hangs=*/false);

    // The heap a run of count keywords leaves behind, and what its rows account for.
    auto run = [&](int count) {
        RunPlan plan = TestPlan(engine.BaseUrl());
        for (int i = 0; i < count / 50; ++i)
            plan.keywords += fifty;
        plan.threads = 40; // the run's speed, not its memory, depends on it
        plan.landingPages = true;
        plan.requestTimeout = kTimeout;
        TestRun t(0);
        t.waits.delays.reserve(4 * static_cast<std::size_t>(count));
        // Signed: the heap may well shrink over a run, and an unsigned difference would wrap.
        const auto before = static_cast<long long>(test::HeapInUse());
        t.run.Start(plan);
        engine.ClearRequests();
        EXPECT_EQ(t.Table().RowCount(), count);
        return std::pair{
            static_cast<long long>(test::HeapInUse()) - before, static_cast<long long>(RowBytes(t.Table()))};
    };
    run(400); // the engine's request records reach their largest size once
    const auto [small, smallRows] = run(100);
    const auto [large, largeRows] = run(400);
    const double perKeyword = static_cast<double>(large - small) / 300;
    const double rowsPerKeyword = static_cast<double>(largeRows - smallRows) / 300;
    EXPECT_LT(perKeyword, rowsPerKeyword + 256) << "rows take " << rowsPerKeyword << " bytes a keyword";
    RecordProperty("heap_bytes_per_keyword", static_cast<int>(perKeyword));
    RecordProperty("row_bytes_per_keyword", static_cast<int>(rowsPerKeyword));
}

TEST(FaultRun, StopEndsEveryTaskPromptly)
{
    // Every keyword misbehaves slowly: hangs, drips of a minute and a 50 MB body that trickles,
    // all of them far longer than the bound below.
    FakeEngine engine;
    Text keywords;
    for (int i = 0; i < 40; ++i) {
        const Text keyword = Gbk("慢") + std::to_string(i);
        keywords += keyword + "\r\n";
        Behaviour behaviour;
        if (i % 3 == 0) {
            behaviour.hang = true;
        } else if (i % 3 == 1) {
            behaviour.body = std::string(100'000, 'x');
            behaviour.dripChunkBytes = 1000;
            behaviour.dripInterval = 600ms;
        } else {
            behaviour.generatedBodyBytes = 50u << 20;
            behaviour.dripChunkBytes = 64 * 1024;
            behaviour.dripInterval = 100ms;
        }
        engine.SetKeywordBehaviour(RawWd(keyword), behaviour);
    }
    RunPlan plan = TestPlan(engine.BaseUrl(), keywords);
    plan.threads = 8;
    run::ReportLists lists;
    test::RecordingObserver events;
    RecordingWaits waits(0);
    auto pool = std::make_unique<tasks::TaskPool>();
    QueryRun run(lists, events, *pool, waits);

    // Stop once eight requests are under way at the same time.
    Clock::time_point stoppedAt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::size_t open = 0;
        for (const auto& request : engine.Requests())
            open += request.ended == Clock::time_point() ? 1 : 0;
        if (open < 8 || stoppedAt != Clock::time_point())
            return;
        stoppedAt = Clock::now();
        run.Stop();
    });
    watch.start(10ms);
    run.Start(plan);
    watch.stop();
    ASSERT_NE(stoppedAt, Clock::time_point()) << "the run ended before eight requests were under way";

    pool.reset(); // returns once every task thread has ended
    // Generous for a loaded machine, yet far below the 30 s a request may take and the minute
    // the drips take: the stop ended them.
    EXPECT_LT(Clock::now() - stoppedAt, 10s);
    EXPECT_TRUE(engine.WaitForEnded(engine.Requests().size(), 10s)) << "a request was left open";
    EXPECT_EQ(run.State(), RunState::Idle);
    const lists::ResultsTable& table = lists.Table(RunMode::SingleSite);
    for (int row = 0; row < table.RowCount(); ++row)
        EXPECT_TRUE(table.Cell(row, 2).empty() || IsRankOrDash(table.Cell(row, 2))) << row;
}

} // namespace
} // namespace pellorin::run
