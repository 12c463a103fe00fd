#pragma once

#include "queue/WorkQueue.h"

#include <memory>
#include <string>

namespace pellorin::postgres {
class PgConnection;
}

namespace pellorin::shared {

using queue::ClaimedJob;
using queue::FinishedJob;
using queue::JobId;
using queue::JobOutcome;
using queue::JobState;
using queue::RunId;
using queue::RunRequest;
using queue::RunSummary;
using queue::Text;

// The work queue in a shared PostgreSQL database. Jobs are claimed with FOR UPDATE SKIP LOCKED in
// a materialised subquery (the planner may not run it again and claim more than asked), every
// statement is one short transaction (a long one would hold back vacuum on the jobs table), and
// no session state is kept between statements, so a pooler in transaction mode may stand between.
// A connection lost during work is made again once, at once, before a statement fails.
class PostgresQueue final : public queue::WorkQueue {
public:
    // Connects and makes or upgrades the tables; throws a PgError when it cannot.
    explicit PostgresQueue(const std::string& url);
    ~PostgresQueue() override;

    RunId Submit(const RunRequest& request, const std::vector<Text>& keywords) override;
    std::vector<ClaimedJob> Claim(const std::string& worker, int count, std::chrono::seconds lease) override;
    void Heartbeat(const std::string& worker, std::chrono::seconds lease) override;
    bool Complete(JobId job, const JobOutcome& outcome) override;
    void Retry(JobId job, const std::string& worker, const JobOutcome& outcome, std::chrono::seconds delay,
        int mostAttempts) override;
    void GiveBack(const std::vector<JobId>& jobs, const std::string& worker) override;
    void WorkerGone(const std::string& worker) override;
    bool Cancel(RunId run) override;
    std::vector<RunSummary> Runs() override;
    std::optional<RunSummary> Run(RunId run) override;
    std::vector<JobState> Jobs(RunId run) override;
    std::vector<FinishedJob> FinishedSince(RunId run, std::int64_t sinceMicros) override;
    bool HasWork() override;

private:
    template <typename Work>
    auto Reconnecting(Work work);
    std::vector<RunSummary> Summaries(const char* where, std::optional<RunId> run);

    std::unique_ptr<postgres::PgConnection> m_connection;
};

} // namespace pellorin::shared
