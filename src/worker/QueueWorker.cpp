#include "worker/QueueWorker.h"

#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "proxy/ProxyPool.h"
#include "run/QueryRun.h"
#include "run/RunReport.h"
#include "run/RunWaits.h"
#include "tasks/TaskPool.h"
#include "worker/RowOutcome.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace pellorin::worker {

using text::Text;

namespace {

using queue::ClaimedJob;
using queue::JobOutcome;

// A failed attempt waits this long before the next, doubled at each further one.
constexpr std::chrono::seconds kFirstRetryDelay{30};
constexpr std::chrono::seconds kLongestRetryDelay{3600};
constexpr std::chrono::milliseconds kDrainEvery{200};
// What a submission costs the run engine on top of its interval.
constexpr long long kSubmissionMs = 200;

std::chrono::seconds RetryDelay(int attempt)
{
    const int doublings = std::clamp(attempt - 1, 0, 10);
    return std::min(kFirstRetryDelay * (1 << doublings), kLongestRetryDelay);
}

// The rows of the run whose checks ended, told from the tasks' threads.
class DoneRows final : public run::RunObserver {
public:
    void OnRowDone(int row, query::PageStatus /*status*/) override
    {
        const std::lock_guard lock(m_mutex);
        m_rows.push_back(row);
    }
    std::vector<int> Take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_rows, {});
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_rows;
};

run::RunPlan PlanOf(const WorkerSettings& settings, const queue::RunRequest& request, const std::vector<ClaimedJob>& jobs)
{
    run::RunPlan plan;
    if (request.multiSite) {
        plan.mode = run::RunMode::MultiSite;
        plan.sites = std::make_shared<const query::SiteList>(request.sites);
    } else {
        plan.site = request.sites.empty() ? Text() : request.sites.front();
    }
    for (const ClaimedJob& job : jobs)
        plan.keywords += job.keyword + "\r\n";
    plan.threads = std::clamp(settings.threads, 1, tasks::TaskPool::kMaxThreadCount);
    plan.interval = settings.interval;
    plan.landingPages = request.landingPages;
    plan.searchBase = settings.searchBase;
    plan.proxies = settings.proxies;
    // The queue, not the run, asks a blocked keyword again: the run keeps its "-" at once.
    plan.backOff = std::nullopt;
    return plan;
}

} // namespace

QueueWorker::QueueWorker(queue::WorkQueue& queue, WorkerSettings settings, tasks::TaskPool& pool,
    run::RunWaits& waits, WorkerObserver& observer)
    : m_queue(queue)
    , m_settings(std::move(settings))
    , m_pool(pool)
    , m_waits(waits)
    , m_observer(observer)
{
    if (m_settings.backOff)
        m_backOffTimes.emplace(*m_settings.backOff);
    if (!m_settings.proxies.empty())
        m_proxyPool = std::make_shared<proxy::ProxyPool>(m_settings.proxies, proxy::SystemClock());
    m_heartbeat.setInterval(std::max<long long>(1000, m_settings.lease.count() * 1000 / 3));
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { Heartbeat(); });
}

QueueWorker::~QueueWorker() = default;

int QueueWorker::ClaimSize() const
{
    // As many as the worker has under way at once: each thread and each address busy, and no more,
    // so that the keywords of a run spread evenly over the workers and none waits in a claim while
    // another worker is idle. Never more than its addresses serve in half a lease.
    const long long routes = std::max<long long>(1, static_cast<long long>(m_settings.proxies.size()));
    const long long perRequest = std::max<long long>(1, m_settings.interval.count() + kSubmissionMs);
    const long long servedInHalfALease = routes * std::max<long long>(1, m_settings.lease.count() * 500 / perRequest);
    const long long atOnce = std::max<long long>(m_settings.threads, routes);
    return static_cast<int>(std::clamp<long long>(std::min(servedInHalfALease, atOnce), 1, 1000));
}

template <typename Call>
bool QueueWorker::Stored(Call call)
{
    for (;;) {
        try {
            m_inStoreCall = true;
            call();
            m_inStoreCall = false;
            if (m_storeAway) {
                m_storeAway = false;
                m_observer.OnStoreBack();
            }
            return true;
        } catch (const queue::QueueError& error) {
            m_inStoreCall = false;
            if (error.kind() != queue::QueueError::Kind::Away)
                throw;
            if (!m_storeAway) {
                m_storeAway = true;
                m_observer.OnStoreAway(error.what());
            }
        }
        if (m_stopping)
            return false;
        m_waits.Delay(m_settings.reconnectWait.count());
        if (m_stopping)
            return false;
    }
}

void QueueWorker::Heartbeat()
{
    if (m_inStoreCall || m_storeAway)
        return; // the store is being asked already, or is away: the next heartbeat tries again
    try {
        m_inStoreCall = true;
        m_queue.Heartbeat(m_settings.name, m_settings.lease);
    } catch (const queue::QueueError&) {
        // Told by the next call that must succeed; a lease lost meanwhile gives the job to others.
    }
    m_inStoreCall = false;
}

void QueueWorker::Stop()
{
    m_stopping = true;
    if (m_currentRun)
        m_currentRun->Stop();
    m_waits.Interrupt();
}

void QueueWorker::Run()
{
    m_heartbeat.start();
    std::chrono::milliseconds idlePoll = m_settings.firstIdlePoll;
    while (!m_stopping) {
        std::vector<ClaimedJob> jobs;
        if (!Stored([&] { jobs = m_queue.Claim(m_settings.name, ClaimSize(), m_settings.lease); }))
            break;
        if (jobs.empty()) {
            bool work = true;
            if (m_settings.untilIdle && Stored([&] { work = m_queue.HasWork(); }) && !work)
                break;
            m_waits.Delay(idlePoll.count());
            idlePoll = std::min(idlePoll * 2, m_settings.longestIdlePoll);
            continue;
        }
        idlePoll = m_settings.firstIdlePoll;
        m_observer.OnClaimed(jobs);
        // Jobs of one run go through the run engine together, runs in the order claimed.
        std::vector<ClaimedJob> group;
        for (std::size_t k = 0; k <= jobs.size(); ++k) {
            if (k == jobs.size() || (!group.empty() && jobs[k].run != group.front().run)) {
                if (m_stopping) {
                    std::vector<queue::JobId> ids;
                    for (const ClaimedJob& job : group)
                        ids.push_back(job.id);
                    Stored([&] { m_queue.GiveBack(ids, m_settings.name); });
                } else {
                    CheckJobs(group);
                }
                group.clear();
            }
            if (k < jobs.size())
                group.push_back(jobs[k]);
        }
    }
    m_heartbeat.stop();
    // Whatever is still held goes back for others, at no cost of an attempt. Once: a worker that
    // is ending does not wait for a store that is away (its leases run out by themselves).
    try {
        m_queue.WorkerGone(m_settings.name);
    } catch (const queue::QueueError&) {
    }
}

void QueueWorker::CheckJobs(const std::vector<ClaimedJob>& jobs)
{
    const queue::RunRequest& request = jobs.front().request;
    run::RunPlan plan = PlanOf(m_settings, request, jobs);
    plan.proxyPool = m_proxyPool;
    run::ReportLists lists;
    DoneRows doneRows;
    run::QueryRun run(lists, doneRows, m_pool, m_waits);
    std::vector<bool> handled(jobs.size(), false);
    std::chrono::milliseconds rest{0};

    // Each row's outcome goes to the queue as soon as its check ends.
    auto drain = [&] {
        const lists::ResultsTable& table = lists.Table(plan.mode);
        for (const int row : doneRows.Take()) {
            if (row < 0 || static_cast<std::size_t>(row) >= jobs.size() || handled[static_cast<std::size_t>(row)])
                continue;
            const ClaimedJob& job = jobs[static_cast<std::size_t>(row)];
            const JobOutcome outcome = RowOutcome(table, row, request.multiSite, request.sites.size());
            handled[static_cast<std::size_t>(row)] = true;
            bool final = true;
            bool stored = false;
            if (outcome.page == "ok" || outcome.page == "none") {
                m_servedSinceRest = true;
                stored = Stored([&] { m_queue.Complete(job.id, outcome); });
            } else if (outcome.page == "blocked" && m_backOffTimes) {
                // Another worker takes it at once; this one sends nothing more for a while.
                final = job.attempt >= kMostAttempts;
                stored = Stored([&] { m_queue.Retry(job.id, m_settings.name, outcome, std::chrono::seconds(0), kMostAttempts); });
                if (m_servedSinceRest)
                    m_backOffTimes->Reset();
                m_servedSinceRest = false;
                rest = std::max(rest, m_backOffTimes->Next());
                run.Stop();
            } else if (outcome.page == "blocked") {
                stored = Stored([&] { m_queue.Complete(job.id, outcome); });
            } else if (outcome.page.empty()) {
                handled[static_cast<std::size_t>(row)] = false; // never checked: given back below
                continue;
            } else {
                final = job.attempt >= kMostAttempts;
                stored = Stored([&] { m_queue.Retry(job.id, m_settings.name, outcome, RetryDelay(job.attempt), kMostAttempts); });
            }
            if (stored)
                m_observer.OnJobEnded(job, outcome, final);
        }
    };

    QTimer drainTimer;
    drainTimer.setInterval(kDrainEvery);
    QObject::connect(&drainTimer, &QTimer::timeout, drain);
    drainTimer.start();
    m_currentRun = &run;
    if (!m_stopping)
        run.Start(plan);
    m_currentRun = nullptr;
    drainTimer.stop();
    drain();

    // Rows the run did not check (stopped, a row the import would not keep) go back untouched.
    std::vector<queue::JobId> back;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        if (!handled[k])
            back.push_back(jobs[k].id);
    }
    if (!back.empty())
        Stored([&] { m_queue.GiveBack(back, m_settings.name); });
    // The pace holds across claims by itself: a run without proxies waits its interval after its
    // last submission, and the proxies' pool lives on from run to run.
    if (rest.count() > 0 && !m_stopping) {
        m_observer.OnResting(rest);
        m_waits.Delay(rest.count());
    }
}

} // namespace pellorin::worker
