#include "worker/QueuedRun.h"

#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "run/RunReport.h"
#include "run/RunWaits.h"
#include "worker/RowOutcome.h"

#include <algorithm>

namespace pellorin::worker {

namespace {

// Completions commit in an order their times need not follow; a transaction of the queue lasts
// milliseconds, so asking again from a minute before the newest time seen misses none.
constexpr std::int64_t kCommitSkewMicros = 60'000'000;

} // namespace

QueuedRun::QueuedRun(queue::WorkQueue& queue, run::RunReport& report, run::RunObserver& observer, run::RunWaits& waits)
    : m_queue(queue)
    , m_report(report)
    , m_observer(observer)
    , m_waits(waits)
{
}

void QueuedRun::Start(const run::RunPlan& plan)
{
    if (m_running)
        return;
    if (const std::optional<run::Refusal> refusal = run::CheckStartInputs(run::InputsOf(plan))) {
        m_observer.OnRefused(*refusal);
        return;
    }
    m_running = true;
    m_stopped = false;
    m_problem.clear();
    m_run.reset();
    lists::ResultsTable& table = m_report.Prepare(plan);
    const int rows = table.RowCount();
    m_observer.OnStateChanged(run::RunState::Running);
    m_observer.OnStarted(plan, table);

    queue::RunRequest request;
    request.multiSite = plan.IsMultiSite();
    request.sites = plan.IsMultiSite() ? (plan.sites ? *plan.sites : query::SiteList()) : query::SiteList{plan.site};
    request.landingPages = plan.landingPages;
    std::vector<text::Text> keywords;
    keywords.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        keywords.push_back(table.Cell(row, 1));

    std::vector<bool> told(static_cast<std::size_t>(rows), false);
    int done = 0;
    bool cancelled = false;
    try {
        m_run = m_queue.Submit(request, keywords);
        std::int64_t newest = 0;
        while (done < rows && !m_stopped) {
            for (const queue::FinishedJob& job : m_queue.FinishedSince(*m_run, std::max<std::int64_t>(0, newest - kCommitSkewMicros))) {
                newest = std::max(newest, job.finishedMicros);
                const int row = job.position - 1;
                if (row < 0 || row >= rows || told[static_cast<std::size_t>(row)])
                    continue;
                told[static_cast<std::size_t>(row)] = true;
                ++done;
                WriteRow(table, row, request.multiSite, job.outcome);
                m_observer.OnRowDone(row, table.PageStatusOf(row));
            }
            if (done == rows || m_stopped)
                break;
            if (const std::optional<queue::RunSummary> summary = m_queue.Run(*m_run); !summary || summary->cancelled) {
                cancelled = true; // cancelled elsewhere (pellorin-cli cancel)
                break;
            }
            m_waits.Delay(kQueuedRunPollMs);
        }
        if (m_stopped)
            m_queue.Cancel(*m_run);
    } catch (const queue::QueueError& error) {
        m_problem = error.what();
    }
    m_observer.OnFinishing();
    run::RunSummary summary;
    summary.stopped = m_stopped || cancelled || !m_problem.empty();
    summary.rows = rows;
    summary.pages = table.CountPageStatuses();
    m_running = false;
    m_observer.OnStateChanged(run::RunState::Idle);
    m_observer.OnFinished(summary);
}

void QueuedRun::Stop()
{
    if (!m_running)
        return;
    m_stopped = true;
    m_waits.Interrupt();
}

} // namespace pellorin::worker
