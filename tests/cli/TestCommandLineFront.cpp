/*
 * Tests the command-line front, which holds the run's result table and a progress summary. Each
 * test prepares the table from a plan and reports the start as a run would, then feeds row,
 * smart-wait and back-off events and reads Progress back.
 */
#include "cli/CommandLineFront.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::cli {
namespace {

run::RunPlan Plan(bool multiSite)
{
    run::RunPlan plan;
    plan.site = "site.example";
    if (multiSite) {
        plan.mode = run::RunMode::MultiSite;
        plan.sites = std::make_shared<const query::SiteList>(query::SiteList{"a.example", "b.example"});
    }
    // Two keyword lines with CRLF endings become two rows. The multi-site plan adds two sites and
    // keeps its single site set.
    plan.keywords = "k1\r\nk2\r\n";
    return plan;
}

// What a run does to the front: prepares its list and tells it started.
void Begin(CommandLineFront& front, const run::RunPlan& plan)
{
    front.OnStarted(plan, front.Report().Prepare(plan));
}

TEST(CommandLineFront, ProgressComesFromRowEvents)
{
    CommandLineFront single;
    const run::RunPlan singlePlan = Plan(false);
    Begin(single, singlePlan);
    // The keyword sits in column 1, and both plans give four columns. The multi-site table holds
    // the rank of each of its two sites in columns 2 and 3.
    ASSERT_EQ(single.Table().RowCount(), 2);
    EXPECT_EQ(single.Table().Cell(1, 1), "k2");
    EXPECT_EQ(single.Table().ColumnCount(), 4);
    EXPECT_EQ(single.Progress().total, 2);
    EXPECT_EQ(single.Progress().done, 0);
    // The test writes rank cells before each OnRowDone, since the front counts from the row at
    // that event. "3" counts as ranked and "-" does not, while a Blocked status counts as blocked.
    auto& table = const_cast<lists::ResultsTable&>(single.Table());
    table.SetCell(0, query::kRankColumn, "3");
    single.OnRowDone(0, query::PageStatus::Results);
    table.SetCell(1, query::kRankColumn, "-");
    single.OnRowDone(1, query::PageStatus::Blocked);
    EXPECT_EQ(single.Progress().done, 2);
    EXPECT_EQ(single.Progress().ranked, 1);
    EXPECT_EQ(single.Progress().blocked, 1);

    CommandLineFront multi;
    Begin(multi, Plan(true));
    EXPECT_EQ(multi.Table().ColumnCount(), 4);
    auto& multiTable = const_cast<lists::ResultsTable&>(multi.Table());
    multiTable.SetCell(0, 2, "-");
    multiTable.SetCell(0, 3, "7");
    multi.OnRowDone(0, query::PageStatus::Results);
    multiTable.SetCell(1, 2, "-");
    multiTable.SetCell(1, 3, "-");
    multi.OnRowDone(1, query::PageStatus::Results);
    EXPECT_EQ(multi.Progress().done, 2);
    EXPECT_EQ(multi.Progress().ranked, 1); // a row ranks when any site does
}

TEST(CommandLineFront, KnowsWhenTheRunMakesASmartWait)
{
    CommandLineFront front;
    Begin(front, Plan(false));
    EXPECT_FALSE(front.Progress().smartWaiting);
    front.OnSmartWaitStarted(3);
    EXPECT_TRUE(front.Progress().smartWaiting);
    EXPECT_EQ(front.Progress().smartWaitMinutes, 3);
    front.OnSmartWaitEnded();
    // OnFinishing also clears smartWaiting, so a stop during the wait leaves no wait shown.
    EXPECT_FALSE(front.Progress().smartWaiting);
    front.OnSmartWaitStarted(3);
    front.OnFinishing(); // a stop during the wait
    EXPECT_FALSE(front.Progress().smartWaiting);
}

TEST(CommandLineFront, CountsABackOffDown)
{
    using namespace std::chrono_literals;
    CommandLineFront front;
    Begin(front, Plan(false));
    EXPECT_FALSE(front.Progress().backingOff);
    // The back-off length sets backOffLeft, counted down from the start time.
    front.OnBackOffStarted(300s);
    EXPECT_TRUE(front.Progress().backingOff);
    // Rounded up, and no more than the back-off (the clock has moved on since).
    EXPECT_LE(front.Progress().backOffLeft, 300s);
    EXPECT_GE(front.Progress().backOffLeft, 1s);
    front.OnBackOffEnded();
    EXPECT_FALSE(front.Progress().backingOff);
    front.OnBackOffStarted(300s);
    front.OnFinishing(); // a stop during the back-off
    EXPECT_FALSE(front.Progress().backingOff);
}

} // namespace
} // namespace pellorin::cli
