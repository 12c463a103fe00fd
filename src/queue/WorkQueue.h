#pragma once

#include "queue/QueueRecords.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::queue {

// Where runs wait as one job per keyword, for workers on many machines. A job is held by one worker
// at a time, for a lease the worker's heartbeat renews; a job whose lease ran out (its worker died)
// goes to others. Every time is the store's clock, never a worker's. Every member throws a
// QueueError when the store cannot be used; none is for two threads at once.
class WorkQueue {
public:
    virtual ~WorkQueue() = default;

    // Puts a run in, one job per keyword in their order; returns the run's id.
    virtual RunId Submit(const RunRequest& request, const std::vector<Text>& keywords) = 0;

    // Takes up to count jobs that wait (of runs not cancelled), the earliest places of every run first,
    // and holds them for worker for lease; tells the worker alive.
    virtual std::vector<ClaimedJob> Claim(const std::string& worker, int count, std::chrono::seconds lease) = 0;
    // Renews the lease of every job the worker holds, and tells it alive.
    virtual void Heartbeat(const std::string& worker, std::chrono::seconds lease) = 0;

    // Writes a job's outcome. The first completion wins: false when the job was done (or failed, or
    // its run cancelled) already, and then nothing changes.
    virtual bool Complete(JobId job, const JobOutcome& outcome) = 0;
    // The job's attempt brought no answer: it waits again from delay on, or fails for good with this
    // outcome once it has had mostAttempts attempts. Nothing when the job is no longer the worker's.
    virtual void Retry(JobId job, const std::string& worker, const JobOutcome& outcome, std::chrono::seconds delay,
        int mostAttempts)
        = 0;
    // Gives jobs back untouched: they wait again at once, and the claim costs them no attempt.
    virtual void GiveBack(const std::vector<JobId>& jobs, const std::string& worker) = 0;
    // The worker ends: whatever it still holds is given back, and it is no longer alive.
    virtual void WorkerGone(const std::string& worker) = 0;

    // Ends a run: its jobs not done are cancelled. False when there is no such run.
    virtual bool Cancel(RunId run) = 0;
    // The runs, oldest first, with their counts.
    virtual std::vector<RunSummary> Runs() = 0;
    virtual std::optional<RunSummary> Run(RunId run) = 0;
    // A run's jobs in their order.
    virtual std::vector<JobState> Jobs(RunId run) = 0;
    // A run's jobs done or failed for good at sinceMicros or later, oldest first. Completions commit
    // in an order their times need not follow: a follower asks again from a while before the
    // newest time it saw, and knows the jobs by their place.
    virtual std::vector<FinishedJob> FinishedSince(RunId run, std::int64_t sinceMicros) = 0;
    // Whether a job of a run not cancelled waits (now or later) or is held by a live worker.
    virtual bool HasWork() = 0;
};

} // namespace pellorin::queue
