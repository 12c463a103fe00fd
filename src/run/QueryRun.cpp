#include "run/QueryRun.h"

#include "lists/ResultsTable.h"
#include "proxy/ProxyPool.h"
#include "tasks/TaskPool.h"

#include "run/RunEnvironment.h"

#include <QEventLoop>

namespace pellorin::run {

namespace {

constexpr long long kAfterSubmission = 200; // milliseconds
constexpr long long kMinute = 60'000;

// Through the task's guarded write: an abandoned task tells nothing, and once a stop has
// returned no row is told any more.
void TellRowDone(RunObserver& observer, int row, const lists::ResultsTable& table, tasks::TaskControl& control)
{
    control.Write([&] { observer.OnRowDone(row, table.PageStatusOf(row)); });
}

} // namespace

// What the tasks of one run share: its settings and its report list. Tasks of an older run
// keep theirs after a newer run has begun.
struct QueryRun::TaskSide {
    TaskSide(lists::ResultsTable& list, LiveSettings* live, const RunPlan& plan)
        : table(list)
        , fixed(plan)
        , proxies(plan.proxies.empty() ? nullptr
                                       : std::make_shared<proxy::ProxyPool>(plan.proxies, proxy::SystemClock()))
        , environment(list, live ? *live : fixed, pacing, plan.searchBase, plan.requestTimeout, proxies,
              plan.proxyBlockedRest)
    {
    }

    lists::ResultsTable& table;
    FixedSettings fixed;
    FurtherRequestPacing pacing; // the interval and the count of requests past a keyword's first page
    std::shared_ptr<proxy::ProxyPool> proxies; // none: direct
    RunEnvironment environment;
};

QueryRun::QueryRun(RunReport& report, RunObserver& observer, tasks::TaskPool& pool, RunWaits& waits, LiveSettings* live)
    : m_report(report)
    , m_pool(pool)
    , m_waits(waits)
    , m_live(live)
{
    m_observers.Add(observer);
}

void QueryRun::AddObserver(RunObserver& observer)
{
    m_observers.Add(observer);
}

QueryRun::~QueryRun() = default;

void QueryRun::SetState(RunState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_observers.OnStateChanged(state);
}

void QueryRun::Start(const RunPlan& plan)
{
    if (const std::optional<Refusal> refusal = CheckStartInputs(InputsOf(plan))) {
        m_observers.OnRefused(*refusal);
        return;
    }
    // A run started while an earlier one is still on the stack supersedes it: the earlier loop
    // submits nothing more and ends without a word.
    const unsigned run = ++m_generation;
    m_stopped = false;
    m_paused = false;
    m_smartWaiting = false;
    ++m_runningLoops;
    SetState(RunState::Running);
    Run(RunPlan(plan), run); // a copy: the caller's plan may change during the run's waits
    --m_runningLoops;
}

void QueryRun::Pause()
{
    if (m_state != RunState::Running && m_state != RunState::SmartWait)
        return;
    m_pool.Pause();
    m_paused = true;
    SetState(RunState::Paused);
}

void QueryRun::Resume()
{
    if (m_state != RunState::Paused)
        return;
    m_pool.Resume();
    m_paused = false;
    SetState(m_smartWaiting ? RunState::SmartWait : RunState::Running);
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

void QueryRun::Stop()
{
    m_pool.Stop();
    m_stopped = true;
    m_paused = false;
    if (m_state != RunState::Idle)
        SetState(RunState::Stopping);
    if (m_pauseLoop)
        m_pauseLoop->quit();
    // The run ends now, not after an interval or a smart wait of minutes (or years, as typed).
    m_waits.Interrupt();
}

bool QueryRun::WaitWhilePaused(unsigned run)
{
    while (m_paused && IsCurrent(run)) {
        QEventLoop loop;
        QEventLoop* outer = m_pauseLoop;
        m_pauseLoop = &loop;
        const int result = loop.exec();
        m_pauseLoop = outer;
        if (result < 0) {
            // The program quits, and event loops no longer run: the run ends as if stopped.
            m_stopped = true;
            m_paused = false;
            SetState(RunState::Stopping);
        }
    }
    return IsCurrent(run);
}

void QueryRun::Run(const RunPlan& plan, unsigned run)
{
    // Tasks of an earlier run write nothing more from here on: their rows are about to be
    // rebuilt, and a late rank must not land in a new row.
    m_pool.Stop();
    if (plan.IsMultiSite()) // each run has its own list: tasks of an earlier run go on reading theirs
        m_siteList = plan.sites;
    lists::ResultsTable& table = m_report.Prepare(plan);
    const int rows = table.RowCount();
    m_observers.OnStarted(plan, table);
    m_pool.Create(plan.threads);
    const auto tasks = std::make_shared<TaskSide>(table, m_live, plan);
    LiveSettings& live = m_live ? *m_live : tasks->fixed;
    std::size_t usableProxies = tasks->proxies ? tasks->proxies->Size() : 0;
    if (tasks->proxies) {
        tasks->environment.SetProxyInterval(live.Interval());
        m_observers.OnProxiesUsable(usableProxies, tasks->proxies->Size());
    }

    tasks->pacing.SetInterval(live.Interval());
    long long requestsBefore = 0; // the rows submitted and the further pages asked for before this round

    int unqueried = 0;
    for (int row = 1; row <= rows && IsCurrent(run); ++row) {
        const Submitted submitted = SubmitRow(row, plan, tasks, run);
        if (submitted == Submitted::NoThread) {
            unqueried = rows - row + 1; // this row and every later one
            break;
        }
        if (submitted == Submitted::Ended)
            break;
        m_waits.Delay(kAfterSubmission);
        m_waits.ProcessEvents();
        if (!IsCurrent(run))
            break;
        const std::chrono::milliseconds interval = live.Interval();
        tasks->pacing.SetInterval(interval);
        if (tasks->proxies) {
            // Each proxy keeps the interval between its own turns: the tasks wait for them.
            tasks->environment.SetProxyInterval(interval);
            if (const std::size_t usable = tasks->proxies->UsableCount(); usable != usableProxies) {
                usableProxies = usable;
                m_observers.OnProxiesUsable(usable, tasks->proxies->Size());
            }
        } else {
            m_waits.Delay(interval.count());
        }

        // A smart wait comes every N requests, further result pages included: when the count
        // (plus one) passes a multiple of N this round.
        const long long requests = row + tasks->pacing.Count();
        const std::optional<SmartWait> smartWait = live.SmartWait();
        const long long every = smartWait ? smartWait->every : 0;
        const bool smartWaitDue = every >= 1 && (requests + 1) / every > (requestsBefore + 1) / every;
        requestsBefore = requests;
        if (smartWaitDue && IsCurrent(run)) {
            m_pool.Pause();
            m_smartWaiting = true;
            if (m_state == RunState::Running)
                SetState(RunState::SmartWait);
            m_observers.OnSmartWaitStarted(smartWait->minutes);
            m_waits.Delay(smartWait->minutes * kMinute);
            if (!IsCurrent(run))
                break; // stopped during the wait: the pool stays stopped
            m_smartWaiting = false;
            m_pool.Resume();
            if (m_state == RunState::SmartWait)
                SetState(RunState::Running);
            m_observers.OnSmartWaitEnded();
        }
    }
    if (run != m_generation)
        return;
    m_smartWaiting = false;

    m_observers.OnFinishing();
    // Every task of the run delivers before the run calls itself complete; a stop ends the
    // wait, since abandoned tasks end at once.
    while (!m_pool.WaitUntilIdle() && m_paused && IsCurrent(run))
        WaitWhilePaused(run);
    if (run != m_generation)
        return;

    RunSummary summary;
    summary.stopped = m_stopped;
    summary.rows = rows;
    summary.unqueried = unqueried;
    summary.pages = table.CountPageStatuses();
    if (tasks->proxies)
        summary.troubledProxies = tasks->proxies->Troubled();
    SetState(RunState::Idle);
    m_observers.OnFinished(summary);
    if (!plan.IsMultiSite()) {
        if (plan.endPause.count() > 0)
            m_waits.Delay(plan.endPause.count());
        if (run == m_generation)
            m_pool.Stop();
    }
}

QueryRun::Submitted QueryRun::SubmitRow(
    int row, const RunPlan& plan, const std::shared_ptr<TaskSide>& tasks, unsigned run)
{
    for (;;) {
        if (!WaitWhilePaused(run))
            return Submitted::Ended;
        const Text keyword = tasks->table.Cell(row - 1, 1);
        tasks::TaskPool::Routine routine;
        if (plan.IsMultiSite()) {
            routine = [&observer = m_observers, row, keyword, sites = plan.sites, tasks](tasks::TaskControl& control) {
                query::MultiSiteQuery(row, keyword, sites, tasks->environment, control);
                TellRowDone(observer, row - 1, tasks->table, control);
            };
        } else {
            routine = [&observer = m_observers, row, keyword, tasks](tasks::TaskControl& control) {
                query::SingleSiteQuery(row, keyword, tasks->environment, control);
                TellRowDone(observer, row - 1, tasks->table, control);
            };
        }
        switch (m_pool.TrySubmit(std::move(routine))) {
        case tasks::Submission::Started:
            return Submitted::Yes;
        case tasks::Submission::NoThread:
            return Submitted::NoThread;
        case tasks::Submission::Refused:
            break;
        }
        // Refused: the pool was held or stopped while Submit waited. A pause keeps the row for
        // after the resume; a stop or a newer run ends this loop.
        if (!IsCurrent(run) || !m_paused)
            return Submitted::Ended;
    }
}

} // namespace pellorin::run
