// A run handed to the shared queue on a PostgreSQL server of the test's own: its list fills with
// what the workers write (the test plays the workers between the run's polls), each row told
// done once, and a stop cancels the run in the queue.
#include "shared/PostgresQueue.h"
#include "worker/QueuedRun.h"

#include "support/Gbk.h"
#include "support/PostgresServer.h"
#include "support/RunFixtures.h"

#include <gtest/gtest.h>

namespace pellorin::worker {
namespace {

using namespace std::chrono_literals;
using query::PageStatus;
using test::Gbk;
using test::PostgresServer;

class QueuedRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { url = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    static inline std::unique_ptr<PostgresServer> server;
    std::string url;
};

run::RunPlan Plan()
{
    run::RunPlan plan;
    plan.site = "example.com";
    plan.keywords = Gbk("手机\r\n平板\r\n耳机\r\n");
    return plan;
}

TEST_F(QueuedRunTest, TheListFillsWithTheWorkersOutcomes)
{
    shared::PostgresQueue mine(url);
    shared::PostgresQueue workers(url);
    test::TestRun t;
    QueuedRun run(mine, t.lists, t.events, t.waits);
    const queue::JobOutcome ranked{"ok", "", {"7"}, "http://www.example.com/7", {true}};
    const queue::JobOutcome blocked{"blocked", "", {"-"}, " ", {}};
    const queue::JobOutcome failed{"failed", "timeout", {"-"}, " ", {}};
    // Between two polls, the workers: one keyword done (and a late duplicate of it), one failed for
    // good, one blocked and asked again by another worker, then done.
    t.waits.onDelay = [&](std::size_t delay) {
        auto jobs = workers.Claim("w", 3, 60s);
        for (const queue::ClaimedJob& job : jobs) {
            if (job.position == 1) {
                workers.Complete(job.id, ranked);
                workers.Complete(job.id, blocked);
            } else if (job.position == 2) {
                workers.Retry(job.id, "w", failed, 0s, 1);
            } else {
                workers.Retry(job.id, "w", blocked, 0s, 4);
            }
        }
        if (delay >= 2) {
            for (const queue::ClaimedJob& job : workers.Claim("w2", 3, 60s))
                workers.Complete(job.id, queue::JobOutcome{"ok", "", {"-"}, " ", {}});
        }
    };
    run.Start(Plan());

    ASSERT_TRUE(run.Run());
    const lists::ResultsTable& table = t.Table();
    EXPECT_EQ(table.Cell(0, 2), "7");
    EXPECT_EQ(table.Cell(0, 3), "http://www.example.com/7");
    EXPECT_EQ(table.AiCitationsOf(0), std::vector<bool>{true});
    EXPECT_EQ(table.PageOutcomeOf(1), outcome::PageOutcome(PageStatus::Failed, outcome::FailureReason::Timeout));
    EXPECT_EQ(table.Cell(2, 2), "-");
    EXPECT_EQ(table.PageStatusOf(2), PageStatus::Results);
    auto done = t.events.RowsDone();
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::pair<int, PageStatus>>{
                        {0, PageStatus::Results}, {1, PageStatus::Failed}, {2, PageStatus::Results}}));
    EXPECT_FALSE(t.events.summary.stopped);
    EXPECT_EQ(t.events.summary.pages[PageStatus::Results], 2);
    EXPECT_EQ(t.events.summary.pages[PageStatus::Failed], 1);
    EXPECT_FALSE(run.IsRunning());
}

TEST_F(QueuedRunTest, AStopCancelsTheRunInTheQueue)
{
    shared::PostgresQueue mine(url);
    test::TestRun t;
    QueuedRun run(mine, t.lists, t.events, t.waits);
    t.waits.onDelay = [&](std::size_t) { run.Stop(); };
    run.Start(Plan());
    EXPECT_TRUE(t.events.summary.stopped);
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(mine.Run(*run.Run())->cancelled);
    EXPECT_TRUE(t.events.RowsDone().empty());
}

TEST_F(QueuedRunTest, ARunCancelledElsewhereEndsAsStopped)
{
    shared::PostgresQueue mine(url);
    shared::PostgresQueue other(url);
    test::TestRun t;
    QueuedRun run(mine, t.lists, t.events, t.waits);
    t.waits.onDelay = [&](std::size_t) { other.Cancel(*run.Run()); };
    run.Start(Plan());
    EXPECT_TRUE(t.events.summary.stopped);
}

} // namespace
} // namespace pellorin::worker
