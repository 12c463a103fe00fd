#pragma once

#include "query/SiteQueries.h"

#include "run/LiveSettings.h"
#include "run/RankStatistics.h"
#include "run/RunObserver.h"
#include "run/RunPlan.h"
#include "run/RunReport.h"
#include "run/RunState.h"
#include "run/RunWaits.h"

#include <memory>

class QEventLoop;

namespace pellorin::tasks {
class TaskPool;
}

namespace pellorin::run {

// A run of rank queries: it prepares the report list of its plan, submits one query task per
// row, paced (200 ms plus the interval between two submissions, or between two turns of each
// proxy with proxies, and a smart wait every N requests when asked), waits
// until every task has ended, and tells its observer each step. When the plan asks for it, a
// verification page makes the run back off (RunState::BackingOff) and ask that keyword again. It waits in event loops, so
// the front end's handlers (pause, resume, stop, even a new start) run during Start(); every
// member is called on that one thread.
class QueryRun {
public:
    // live: where the run reads the interval, the smart wait, the landing option and the
    // domain while it goes on; null for the plan's values throughout.
    QueryRun(RunReport& report, RunObserver& observer, tasks::TaskPool& pool, RunWaits& waits,
        LiveSettings* live = nullptr);
    ~QueryRun();
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;

    // Runs the plan and returns when the run has ended: complete, stopped, or superseded by a
    // newer run started meanwhile (whose tasks the older one leaves alone). A plan that fails
    // the start checks is refused (OnRefused) and nothing else happens.
    void Start(const RunPlan& plan);
    // Another observer, told every event after those added before it (a history beside the
    // front end, for example). Only between runs: task threads tell their rows to the list.
    void AddObserver(RunObserver& observer);
    // Running, SmartWait or BackingOff: holds every task, and submits nothing until Resume. A
    // back-off under way goes on counting; the run stays paused after its end.
    void Pause();
    // Paused: releases the tasks and goes on (ending what is left of a back-off). BackingOff:
    // ends the back-off early.
    void Resume();
    // Abandons every task and ends the run's waits at once. Also in Idle (the pool stops).
    void Stop();

    RunState State() const { return m_state; }
    // Whether a run's loop is under way (also during the end pause, when the state is Idle).
    bool IsRunning() const { return m_runningLoops > 0; }
    // The sites of the last multi-site run (empty before the first), for the export's header.
    query::SiteList LastSiteList() const { return m_siteList ? *m_siteList : query::SiteList(); }

private:
    enum class Submitted { Yes, Ended, NoThread };
    struct TaskSide;

    void Run(const RunPlan& plan, unsigned run);
    Submitted SubmitRow(int row, const RunPlan& plan, const std::shared_ptr<TaskSide>& tasks, unsigned run,
        unsigned round, bool mayAskAgain);
    // Holds the tasks and submits nothing for length (less when resumed); false when the run
    // was stopped or superseded meanwhile.
    bool BackOff(std::chrono::milliseconds length, unsigned run);
    // Waits, handling events and pauses, until every task has ended or the run is stopped.
    void WaitForLastTasks(unsigned run);
    // Waits, handling events, while the run is paused; false when it was stopped or superseded.
    bool WaitWhilePaused(unsigned run);
    bool IsCurrent(unsigned run) const { return run == m_generation && !m_stopped; }
    void SetState(RunState state);

    RunReport& m_report;
    ObserverList m_observers;
    tasks::TaskPool& m_pool;
    RunWaits& m_waits;
    LiveSettings* const m_live;
    RunState m_state = RunState::Idle;
    unsigned m_generation = 0; // which run is the current one
    bool m_paused = false;
    bool m_stopped = false;
    bool m_smartWaiting = false;
    bool m_backingOff = false;
    int m_runningLoops = 0;
    QEventLoop* m_pauseLoop = nullptr;
    std::shared_ptr<const query::SiteList> m_siteList; // the last multi-site run's
};

} // namespace pellorin::run
