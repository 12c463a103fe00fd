#pragma once

#include "proxy/ProxyAddress.h"
#include "queue/WorkQueue.h"
#include "run/BlockedPages.h"
#include "run/RunPlan.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::tasks {
class TaskPool;
}

namespace pellorin::run {
class QueryRun;
class RunWaits;
} // namespace pellorin::run

namespace pellorin::worker {

// How a worker checks the keywords it claims: its own address (or proxies) and pacing, as a
// local run has them.
struct WorkerSettings {
    std::string name; // unique among the queue's workers: it holds their jobs
    std::string searchBase;
    int threads = 1;
    std::chrono::milliseconds interval{300};
    std::vector<proxy::ProxyAddress> proxies;
    // With a back-off, a keyword that met the verification page goes back to the queue at once
    // for another worker while this one rests; without, it keeps its "-" with the blocked status.
    std::optional<run::BlockedBackOff> backOff;
    std::chrono::seconds lease{120};
    bool untilIdle = false; // end once nothing waits and nothing is held by a live worker
    // Between two claims that found nothing: the first, doubled while nothing comes up to the
    // longest, so that a worker takes the keywords given back or left by a dead worker soon, and an
    // idle one asks the store seldom.
    std::chrono::milliseconds firstIdlePoll{250};
    std::chrono::milliseconds longestIdlePoll{5000};
    std::chrono::milliseconds reconnectWait{5000}; // between two tries while the store is away
};

// A keyword's attempt fails for good after this many attempts (claims), a verification page
// included.
inline constexpr int kMostAttempts = 4;

// What a worker tells its front end, on the thread that runs it.
class WorkerObserver {
public:
    virtual ~WorkerObserver() = default;
    virtual void OnClaimed(const std::vector<queue::ClaimedJob>& /*jobs*/) { }
    // A job's attempt ended: its outcome, and whether the job is done with it (a completion that
    // came first, or a failure for good) or goes back to the queue.
    virtual void OnJobEnded(const queue::ClaimedJob& /*job*/, const queue::JobOutcome& /*outcome*/, bool /*final*/) { }
    virtual void OnResting(std::chrono::milliseconds /*length*/) { }
    // The store cannot be reached (message without password); OnStoreBack once it can again.
    virtual void OnStoreAway(const std::string& /*message*/) { }
    virtual void OnStoreBack() { }
};

// Claims keywords of any run from the queue, a few at a time (as many as it has under way at once,
// never more than its addresses serve within half a lease), checks them through the run engine, and writes each outcome back. Its
// heartbeat keeps its jobs leased. Everything happens on the calling thread, in its event loop.
class QueueWorker {
public:
    QueueWorker(queue::WorkQueue& queue, WorkerSettings settings, tasks::TaskPool& pool, run::RunWaits& waits,
        WorkerObserver& observer);
    ~QueueWorker();
    QueueWorker(const QueueWorker&) = delete;
    QueueWorker& operator=(const QueueWorker&) = delete;

    // Works until Stop(), or with untilIdle until nothing is left; whatever the worker still holds
    // is given back before it returns.
    void Run();
    // Claims nothing more; the keyword checks under way end at once, and their jobs are given back.
    // From the worker's thread (a signal handler's notifier, a timer).
    void Stop();

    // How many jobs one claim takes.
    int ClaimSize() const;

private:
    // Runs a call on the store; while the store is away, tells it and tries again after a wait.
    // False when the worker was stopped meanwhile.
    template <typename Call>
    bool Stored(Call call);
    void CheckJobs(const std::vector<queue::ClaimedJob>& jobs);
    void Heartbeat();

    queue::WorkQueue& m_queue;
    const WorkerSettings m_settings;
    tasks::TaskPool& m_pool;
    run::RunWaits& m_waits;
    WorkerObserver& m_observer;
    std::atomic<bool> m_stopping{false};
    run::QueryRun* m_currentRun = nullptr;
    std::optional<run::BackOffTimes> m_backOffTimes;
    // The worker's proxies, kept across its runs: each keeps its pace from one claim to the next.
    std::shared_ptr<proxy::ProxyPool> m_proxyPool;
    bool m_servedSinceRest = false;
    bool m_storeAway = false;
    bool m_inStoreCall = false;
    QTimer m_heartbeat;
};

} // namespace pellorin::worker
