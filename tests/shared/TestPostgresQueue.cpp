// The work queue on a real PostgreSQL server of the test's own: claims never shared, leases that
// run out, the first completion winning, retries, runs sharing the workers, a cancelled run, bad
// addresses and logins, and a server restarted under a worker.
#include "postgres/PgConnection.h"
#include "shared/PostgresQueue.h"
#include "shared/QueueSchema.h"

#include "support/Gbk.h"
#include "support/PostgresServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace pellorin::shared {
namespace {

using namespace queue;

using namespace std::chrono_literals;
using postgres::PgError;
using test::Gbk;
using test::PostgresServer;

class QueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    // A database of the test's own, so that tests never see each other's runs.
    void SetUp() override { url = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    std::string Url() const { return url; }

    static std::vector<Text> Keywords(int count, const std::string& prefix = "词")
    {
        std::vector<Text> keywords;
        for (int k = 1; k <= count; ++k)
            keywords.push_back(Gbk(prefix) + std::to_string(k));
        return keywords;
    }

    static inline std::unique_ptr<PostgresServer> server;
    std::string url;
};

const RunRequest kSingle{false, {"site.example"}, true};
const JobOutcome kRanked{"ok", "", {"7"}, "http://site.example/7", {}};

TEST_F(QueueTest, SubmittedKeywordsAreClaimedInOrderWithTheirBytes)
{
    PostgresQueue queue(Url());
    const RunRequest multi{true, {"a.example", Gbk("中文.example")}, false};
    const std::vector<Text> keywords = {Gbk("手机"), "\xB0\xA1 tab\tand\\backslash", "ascii"};
    const RunId run = queue.Submit(multi, keywords);
    EXPECT_GT(run, 0);

    const auto jobs = queue.Claim("w1", 2, 60s);
    ASSERT_EQ(jobs.size(), 2u);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        EXPECT_EQ(jobs[k].run, run);
        EXPECT_EQ(jobs[k].position, static_cast<int>(k) + 1);
        EXPECT_EQ(jobs[k].keyword, keywords[k]);
        EXPECT_EQ(jobs[k].attempt, 1);
        EXPECT_EQ(jobs[k].request, multi);
    }
    const auto summary = queue.Run(run);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->keywords, 3);
    EXPECT_EQ(summary->held, 2);
    EXPECT_EQ(summary->waiting, 1);
    EXPECT_FALSE(queue.Run(run + 1));
}

// Four workers on connections of their own claim one job at a time until none is left: every job
// is claimed exactly once.
TEST_F(QueueTest, AJobIsClaimedByOneWorkerAtATime)
{
    {
        PostgresQueue queue(Url());
        queue.Submit(kSingle, Keywords(200));
    }
    std::vector<std::vector<JobId>> claimed(4);
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < claimed.size(); ++w) {
        workers.emplace_back([&, w] {
            PostgresQueue queue(Url());
            for (int round = 0; round < 400; ++round) {
                const auto jobs = queue.Claim("w" + std::to_string(w), 1 + static_cast<int>(w), 60s);
                if (jobs.empty())
                    break;
                for (const ClaimedJob& job : jobs)
                    claimed[w].push_back(job.id);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::multiset<JobId> all;
    for (const auto& ids : claimed)
        all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(std::set<JobId>(all.begin(), all.end()).size(), 200u);
}

// A worker that dies keeps its jobs only for its lease; then another takes them, and a late
// completion of the first changes nothing once the second has completed.
TEST_F(QueueTest, ALeaseThatRanOutGivesTheJobToAnotherAndTheFirstCompletionWins)
{
    PostgresQueue first(Url());
    PostgresQueue second(Url());
    first.Submit(kSingle, Keywords(1));
    const auto held = first.Claim("dead", 1, 0s); // a lease already over at the next statement
    ASSERT_EQ(held.size(), 1u);
    const auto taken = second.Claim("alive", 5, 60s);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, held[0].id);
    EXPECT_EQ(taken[0].attempt, 2);

    EXPECT_TRUE(second.Complete(taken[0].id, kRanked));
    EXPECT_FALSE(first.Complete(held[0].id, JobOutcome{"ok", "", {"-"}, " ", {}}));
    const auto jobs = second.Jobs(taken[0].run);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, JobState::State::Done);
    EXPECT_EQ(jobs[0].outcome, kRanked);
    EXPECT_FALSE(second.HasWork());
}

// A heartbeat keeps the lease: nobody else takes the job.
TEST_F(QueueTest, AHeartbeatKeepsTheJobs)
{
    PostgresQueue first(Url());
    PostgresQueue second(Url());
    first.Submit(kSingle, Keywords(1));
    ASSERT_EQ(first.Claim("w1", 1, 0s).size(), 1u);
    first.Heartbeat("w1", 60s);
    EXPECT_TRUE(second.Claim("w2", 1, 60s).empty());
    EXPECT_TRUE(second.HasWork()); // held by a live worker
}

TEST_F(QueueTest, RetriesWaitTheirDelayAndFailForGood)
{
    PostgresQueue queue(Url());
    const RunId run = queue.Submit(kSingle, Keywords(2));
    const JobOutcome failed{"failed", "timeout", {"-"}, " ", {}};

    auto jobs = queue.Claim("w", 1, 60s);
    ASSERT_EQ(jobs.size(), 1u);
    queue.Retry(jobs[0].id, "w", failed, 3600s, 3); // waits an hour: not claimable now
    jobs = queue.Claim("w", 5, 60s);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].position, 2);
    EXPECT_TRUE(queue.HasWork());

    // Met the verification page: back at once for another worker, until the attempts are used.
    queue.Retry(jobs[0].id, "w", JobOutcome{"blocked", "", {"-"}, " ", {}}, 0s, 2);
    jobs = queue.Claim("other", 5, 60s);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].attempt, 2);
    queue.Retry(jobs[0].id, "w", failed, 0s, 2); // not this worker's job: nothing changes
    EXPECT_EQ(queue.Run(run)->held, 1);
    queue.Retry(jobs[0].id, "other", failed, 0s, 2);
    const auto summary = queue.Run(run);
    EXPECT_EQ(summary->failed, 1);
    EXPECT_EQ(summary->waiting, 1);
    EXPECT_EQ(queue.Jobs(run)[1].outcome, failed);
}

TEST_F(QueueTest, AJobGivenBackCostsNoAttempt)
{
    PostgresQueue queue(Url());
    queue.Submit(kSingle, Keywords(3));
    auto jobs = queue.Claim("w", 2, 60s);
    queue.GiveBack({jobs[0].id}, "w");
    queue.WorkerGone("w"); // the other one
    jobs = queue.Claim("w2", 5, 60s);
    ASSERT_EQ(jobs.size(), 3u);
    for (const ClaimedJob& job : jobs)
        EXPECT_EQ(job.attempt, 1) << job.position;
}

// A run of 5 submitted after one of 1,000 whose first places are taken: its jobs come next.
TEST_F(QueueTest, ASmallRunAfterABigOneStartsAtOnce)
{
    PostgresQueue queue(Url());
    const RunId big = queue.Submit(kSingle, Keywords(1000, "大"));
    ASSERT_EQ(queue.Claim("w", 50, 60s).size(), 50u);
    const RunId small = queue.Submit(RunRequest{false, {"small.example"}, false}, Keywords(5, "小"));
    const auto jobs = queue.Claim("w", 8, 60s);
    ASSERT_EQ(jobs.size(), 8u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(jobs[k].run, small) << k;
    for (std::size_t k = 5; k < 8; ++k)
        EXPECT_EQ(jobs[k].run, big) << k;
}

TEST_F(QueueTest, ACancelledRunGivesNoMoreWork)
{
    PostgresQueue queue(Url());
    const RunId run = queue.Submit(kSingle, Keywords(3));
    const auto held = queue.Claim("w", 1, 60s);
    EXPECT_TRUE(queue.Cancel(run));
    EXPECT_FALSE(queue.Cancel(run + 100));
    EXPECT_TRUE(queue.Claim("w", 5, 60s).empty());
    EXPECT_FALSE(queue.Complete(held[0].id, kRanked));
    EXPECT_FALSE(queue.HasWork());
    const auto runs = queue.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].cancelled);
    EXPECT_TRUE(runs[0].Finished());
}

TEST_F(QueueTest, BadAddressesAndLoginsAreTold)
{
    struct Case {
        const char* name;
        std::string url;
        PgError::Kind kind;
    } cases[] = {
        {"not PostgreSQL", "mysql://x@localhost/db", PgError::Kind::BadUrl},
        {"malformed", "postgresql://[::1/db", PgError::Kind::BadUrl},
        {"wrong password", server->Url(PostgresServer::kUser, "wrong"), PgError::Kind::Login},
        {"unknown user", server->Url("nobody", "x"), PgError::Kind::Login},
        {"no such database", server->Url(PostgresServer::kUser, PostgresServer::kPassword, "missing"),
            PgError::Kind::Unreached},
        {"no server", "postgresql:///db?host=/nonexistent-folder", PgError::Kind::Unreached},
    };
    for (const Case& c : cases) {
        try {
            PostgresQueue queue(c.url);
            ADD_FAILURE() << c.name << ": connected";
        } catch (const PgError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).find(PostgresServer::kPassword), std::string::npos) << c.name;
        }
    }
}

TEST_F(QueueTest, AWorkerGoesOnAfterTheServerRestarted)
{
    PostgresQueue queue(Url());
    const RunId run = queue.Submit(kSingle, Keywords(2));
    const auto jobs = queue.Claim("w", 1, 600s);
    server->Stop();
    server->Start();
    EXPECT_TRUE(queue.Complete(jobs[0].id, kRanked));
    EXPECT_EQ(queue.Claim("w", 5, 600s).size(), 1u);
    EXPECT_EQ(queue.Run(run)->done, 1);
}

// Tables of the first version, a run waiting in them: opened by this program, they are upgraded and
// the run goes on (it has no check in the history: it was submitted before runs had one).
TEST_F(QueueTest, TablesOfAnOlderVersionAreUpgraded)
{
    {
        postgres::PgConnection old(Url());
        MigrateQueue(old, 1);
        old.Execute("INSERT INTO queue_runs(multi_site, sites, landing, keywords) VALUES (false, 'site.example', true, 1)");
        old.Execute("INSERT INTO queue_jobs(run_id, position, keyword) SELECT id, 1, 'old' FROM queue_runs");
    }
    PostgresQueue queue(Url());
    const auto jobs = queue.Claim("w", 5, 60s);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].keyword, "old");
    EXPECT_TRUE(queue.Complete(jobs[0].id, kRanked));
    EXPECT_FALSE(queue.Run(jobs[0].run)->check);
    EXPECT_TRUE(queue.Run(queue.Submit(kSingle, Keywords(1)))->check);

    // Tables of a newer program are left as they are.
    postgres::PgConnection admin(Url());
    admin.Execute("UPDATE pellorin_versions SET version = 99 WHERE part = 'queue'");
    EXPECT_THROW(PostgresQueue newer(Url()), PgError);
    EXPECT_EQ(admin.Execute("SELECT version FROM pellorin_versions WHERE part = 'queue'").Int(0, 0), 99);
}

TEST(QueueAddress, PasswordsNeverShow)
{
    EXPECT_EQ(postgres::WithoutPassword("postgresql://alice:secret@db.example:5432/ranks"),
        "postgresql://alice:***@db.example:5432/ranks");
    EXPECT_EQ(postgres::WithoutPassword("postgresql://al:ice:s@cret@host/db"), "postgresql://al:***@host/db");
    EXPECT_EQ(postgres::WithoutPassword("postgresql:///ranks?host=/run/pg&password=secret&user=bob"),
        "postgresql:///ranks?host=/run/pg&password=***&user=bob");
    EXPECT_EQ(postgres::WithoutPassword("postgresql://bob@host/db"), "postgresql://bob@host/db");
}

} // namespace
} // namespace pellorin::shared
