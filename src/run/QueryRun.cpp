#include "run/QueryRun.h"

#include "lists/ResultsTable.h"
#include "proxy/ProxyPool.h"
#include "tasks/TaskPool.h"

#include "run/BlockedPages.h"
#include "run/RunEnvironment.h"

#include <QEventLoop>

#include <deque>

namespace pellorin::run {

namespace {

constexpr long long kAfterSubmission = 200; // milliseconds
constexpr long long kMinute = 60'000;

// What one address keeps between two searches: the wait after a submission and the interval.
// With proxies each proxy keeps it between two of its turns, and the window thread waits for
// none of it, so that N proxies ask N times as often as one address.
std::chrono::milliseconds PaceOfOneAddress(std::chrono::milliseconds interval)
{
    return std::chrono::milliseconds(kAfterSubmission) + interval;
}

// The end of a task's attempt at row (1-based): a verification page that the run may ask
// again goes back to the run, which tells the row done only after its last attempt; anything
// else is told done now. All of it through the task's guarded write, the table read too: an
// abandoned task reads and tells nothing (its run's table may be gone), and once a stop has
// returned no row is told any more.
void EndAttempt(RunObserver& observer, int row, const lists::ResultsTable& table, BlockedPages& blocked,
    tasks::TaskControl& control, unsigned round, bool mayAskAgain)
{
    control.Write([&] {
        const query::PageStatus status = table.PageStatusOf(row - 1);
        if (status == query::PageStatus::Blocked && mayAskAgain) {
            blocked.Blocked(row, round);
            return;
        }
        if (status == query::PageStatus::Results || status == query::PageStatus::NoResults)
            blocked.Served(round);
        observer.OnRowDone(row - 1, status);
    });
}

} // namespace

// What the tasks of one run share: its settings and its report list. Tasks of an older run
// keep theirs after a newer run has begun.
struct QueryRun::TaskSide {
    TaskSide(lists::ResultsTable& list, LiveSettings* live, const RunPlan& plan)
        : table(list)
        , fixed(plan)
        , proxies(plan.proxyPool      ? plan.proxyPool
                : plan.proxies.empty() ? nullptr
                                       : std::make_shared<proxy::ProxyPool>(plan.proxies, proxy::SystemClock()))
        , environment(list, live ? *live : fixed, pacing, plan.searchBase, plan.requestTimeout, proxies,
              plan.proxyBlockedRest, plan.backOff)
    {
    }

    lists::ResultsTable& table;
    BlockedPages blocked; // rows whose page was the verification page, to be asked again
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
    m_backingOff = false;
    ++m_runningLoops;
    SetState(RunState::Running);
    Run(RunPlan(plan), run); // a copy: the caller's plan may change during the run's waits
    --m_runningLoops;
}

void QueryRun::Pause()
{
    // A pause during a back-off lets the back-off run on (the engine's limit passes with time
    // whatever the user does) and holds the run past its end, until Resume.
    if (m_state != RunState::Running && m_state != RunState::SmartWait && m_state != RunState::BackingOff)
        return;
    m_pool.Pause();
    m_paused = true;
    SetState(RunState::Paused);
}

void QueryRun::Resume()
{
    if (m_state == RunState::BackingOff) {
        m_waits.Interrupt(); // the user asks for the run now: the back-off ends early
        return;
    }
    if (m_state != RunState::Paused)
        return;
    m_pool.Resume();
    m_paused = false;
    if (m_backingOff) // paused during a back-off: the resume ends what is left of it
        m_waits.Interrupt();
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
    bool noUsableProxy = false;
    if (tasks->proxies) {
        tasks->environment.SetProxyInterval(PaceOfOneAddress(live.Interval()));
        m_observers.OnProxiesUsable(usableProxies, tasks->proxies->Size());
    }

    tasks->pacing.SetInterval(live.Interval());
    long long requestsBefore = 0; // the submissions and the further pages asked for before this round

    // Rows go in order; a row whose page was the verification page comes again after a back-off.
    std::optional<BackOffTimes> backOffTimes;
    if (plan.backOff)
        backOffTimes.emplace(*plan.backOff);
    std::vector<int> attempts(static_cast<std::size_t>(rows) + 1, 0);
    std::deque<int> again;
    unsigned round = 0; // back-offs begun
    int nextRow = 1;
    long long submissions = 0;
    int unqueried = 0;
    bool finishingTold = false;
    bool noThread = false; // the system gave no thread for a query
    proxy::TimePoint proxyBackOffUntil{}; // the end of the last back-off for resting proxies
    while (IsCurrent(run)) {
        if (plan.backOff) {
            if (!WaitWhilePaused(run)) // a pause holds off the back-off too
                break;
            const BlockedPages::Taken blocked = tasks->blocked.Take(round);
            // Waiting from now on: a stop during the back-off tells them done with their attempt.
            again.insert(again.end(), blocked.rows.begin(), blocked.rows.end());
            // With proxies the blocked proxy rests while the others ask again.
            if (blocked.fresh && !tasks->proxies) {
                if (tasks->blocked.ServedIn(round))
                    backOffTimes->Reset();
                ++round; // what is submitted from now on was sent after this back-off
                if (!BackOff(backOffTimes->Next(), run))
                    break;
            }
            // With proxies, the run backs off when none is left to ask: until the first of them
            // is usable again. Once for each such rest, so that a resume is not undone at once.
            const std::optional<proxy::TimePoint> until =
                tasks->proxies && (!again.empty() || nextRow <= rows) ? tasks->proxies->BlockedUntil() : std::nullopt;
            if (until && *until > proxyBackOffUntil) {
                proxyBackOffUntil = *until;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - proxy::SystemClock().Now());
                ++round;
                if (left.count() > 0 && !BackOff(left, run))
                    break;
            }
        }
        int row = 0;
        if (!again.empty()) {
            row = again.front();
            again.pop_front();
        } else if (nextRow <= rows) {
            row = nextRow++;
        } else if (plan.backOff) {
            // The last tasks may still meet the verification page: their rows come again.
            m_observers.OnFinishing();
            finishingTold = true;
            WaitForLastTasks(run);
            if (!IsCurrent(run) || !tasks->blocked.Any())
                break;
            finishingTold = false;
            continue;
        } else {
            break;
        }

        const int attempt = ++attempts[static_cast<std::size_t>(row)];
        const bool mayAskAgain = plan.backOff && attempt <= kBlockedRetries;
        const Submitted submitted = SubmitRow(row, plan, tasks, run, round, mayAskAgain);
        if (submitted == Submitted::NoThread) {
            // Rows never submitted count as unqueried; blocked rows that cannot be asked again
            // keep their last attempt (told done once the last tasks have ended).
            noThread = true;
            unqueried = rows - nextRow + 1 + (attempt == 1 ? 1 : 0);
            if (attempt > 1)
                again.push_front(row);
            break;
        }
        if (submitted == Submitted::Ended) {
            if (attempt > 1) // stopped before it was asked again: it keeps its last attempt
                again.push_front(row);
            break;
        }
        ++submissions;
        if (!tasks->proxies)
            m_waits.Delay(kAfterSubmission);
        m_waits.ProcessEvents();
        if (!IsCurrent(run))
            break;
        const std::chrono::milliseconds interval = live.Interval();
        tasks->pacing.SetInterval(interval);
        if (tasks->proxies) {
            // Each proxy keeps the pace of one address between its own turns: the tasks wait for them.
            tasks->environment.SetProxyInterval(PaceOfOneAddress(interval));
            if (const std::size_t usable = tasks->proxies->UsableCount(); usable != usableProxies) {
                usableProxies = usable;
                m_observers.OnProxiesUsable(usable, tasks->proxies->Size());
            }
            if (const bool allFailed = tasks->proxies->AllFailed(); allFailed != noUsableProxy) {
                noUsableProxy = allFailed;
                m_observers.OnNoUsableProxy(allFailed);
            }
        } else {
            m_waits.Delay(interval.count());
        }

        // A smart wait comes every N requests, further result pages included: when the count
        // (plus one) passes a multiple of N this round.
        const long long requests = submissions + tasks->pacing.Count();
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

    if (!finishingTold)
        m_observers.OnFinishing();
    // Every task of the run delivers before the run calls itself complete; a stop ends the
    // wait, since abandoned tasks end at once.
    WaitForLastTasks(run);
    if (run != m_generation)
        return;
    if (noThread || m_stopped) {
        // Rows waiting to be asked again, and those whose last task met the verification page
        // meanwhile, are done with the attempt they had: the check holds every keyword asked.
        // (Tasks abandoned by a stop told nothing: their rows are in neither.)
        const BlockedPages::Taken left = tasks->blocked.Take(round);
        again.insert(again.end(), left.rows.begin(), left.rows.end());
        for (const int blockedRow : again)
            m_observers.OnRowDone(blockedRow - 1, table.PageStatusOf(blockedRow - 1));
    }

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

void QueryRun::WaitForLastTasks(unsigned run)
{
    while (!m_pool.WaitUntilIdle() && m_paused && IsCurrent(run))
        WaitWhilePaused(run);
}

bool QueryRun::BackOff(std::chrono::milliseconds length, unsigned run)
{
    m_pool.Pause();
    m_backingOff = true;
    if (m_state == RunState::Running)
        SetState(RunState::BackingOff);
    m_observers.OnBackOffStarted(length);
    m_waits.Delay(length.count()); // Resume and Stop end it early
    m_backingOff = false;
    if (!IsCurrent(run))
        return false; // stopped during the back-off: the pool stays stopped
    m_pool.Resume();
    if (m_state == RunState::BackingOff)
        SetState(RunState::Running);
    m_observers.OnBackOffEnded();
    return true;
}

QueryRun::Submitted QueryRun::SubmitRow(int row, const RunPlan& plan, const std::shared_ptr<TaskSide>& tasks,
    unsigned run, unsigned round, bool mayAskAgain)
{
    for (;;) {
        if (!WaitWhilePaused(run))
            return Submitted::Ended;
        const Text keyword = tasks->table.Cell(row - 1, 1);
        tasks::TaskPool::Routine routine;
        if (plan.IsMultiSite()) {
            routine = [&observer = m_observers, row, keyword, sites = plan.sites, tasks, round, mayAskAgain](
                          tasks::TaskControl& control) {
                query::MultiSiteQuery(row, keyword, sites, tasks->environment, control);
                EndAttempt(observer, row, tasks->table, tasks->blocked, control, round, mayAskAgain);
            };
        } else {
            routine = [&observer = m_observers, row, keyword, tasks, round, mayAskAgain](tasks::TaskControl& control) {
                query::SingleSiteQuery(row, keyword, tasks->environment, control);
                EndAttempt(observer, row, tasks->table, tasks->blocked, control, round, mayAskAgain);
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
