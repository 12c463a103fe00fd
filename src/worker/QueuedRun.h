#pragma once

#include "queue/WorkQueue.h"
#include "run/RunObserver.h"
#include "run/RunPlan.h"

#include <optional>

namespace pellorin::run {
class RunReport;
class RunWaits;
} // namespace pellorin::run

namespace pellorin::worker {

// A run handed to the shared queue instead of checked here: its keywords are submitted as a run of
// the queue, and its report list fills with the outcomes the workers write, as they come. It tells
// its observer what a local run tells (started, each row done with its page status, finishing,
// finished with the counts), so that a front end shows it as it shows a local run. Everything
// happens on the calling thread, in its event loop.
class QueuedRun {
public:
    QueuedRun(queue::WorkQueue& queue, run::RunReport& report, run::RunObserver& observer, run::RunWaits& waits);

    // Submits the plan's keywords and follows the run until every keyword is done or has failed,
    // or until Stop(). A store that cannot be reached ends it as a stopped run, its message in
    // Problem().
    void Start(const run::RunPlan& plan);
    // Stops following and cancels the run in the queue: its keywords not done are dropped.
    void Stop();

    bool IsRunning() const { return m_running; }
    std::optional<queue::RunId> Run() const { return m_run; }
    const std::string& Problem() const { return m_problem; }

private:
    queue::WorkQueue& m_queue;
    run::RunReport& m_report;
    run::RunObserver& m_observer;
    run::RunWaits& m_waits;
    std::optional<queue::RunId> m_run;
    bool m_running = false;
    bool m_stopped = false;
    std::string m_problem;
};

// How often a queued run asks the store for news.
inline constexpr long long kQueuedRunPollMs = 1000;

} // namespace pellorin::worker
