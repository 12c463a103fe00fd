/*
 * Records each run's rows in the history store while passing every event on to the next observer.
 * OnStarted builds a Recording for the run, with its list, sites, keywords and a HistoryRecorder
 * whose job reads the previous ranks once the run before has written its rows. OnRowDone adds one
 * result per site for the row, and OnFinished closes the check. The current Recording is shared
 * behind m_mutex, and recordings of superseded runs wait in m_retired until their recorders are
 * done. Prepare must come before OnStarted, since without its table nothing is recorded.
 */
#include "run/RunHistory.h"

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "lists/ResultsTable.h"
#include "query/SiteQueries.h"

#include <chrono>
#include <limits>

namespace pellorin::run {

namespace {

// The keyword column, used for both list kinds; in a multi-site list the sites follow from column
// 2, one per site in plan order.
constexpr int kKeywordColumn = 1;
constexpr int kFirstSiteColumn = 2; // of a multi-site list

// Seconds since the system clock's epoch, stamped on a check's start, on each result and on its
// end.
history::UtcSeconds Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// One run's recording. OnStarted fills it, other members reach it through Current, and the
// recorder's job fills previous under previousMutex.
struct RunHistory::Recording {
    lists::ResultsTable* table = nullptr;
    bool multiSite = false;
    std::vector<Text> sites;
    std::vector<Text> keywords; // one per row
    bool finished = false;      // window thread only

    mutable std::mutex previousMutex;
    std::vector<std::vector<std::optional<history::PreviousRank>>> previous; // [site][row], once read

    // Last: destroyed first, so that its thread has ended before the members above go.
    std::unique_ptr<history::HistoryRecorder> recorder;
};

// With 4 threads, 500 ms, landing on, a smart wait of 50 requests / 3 min and a back-off of
// 1000–8000 ms, this gives "threads=4 interval=500ms landing=on smart-wait=50/3min
// backoff=1000-8000ms".
Text HistorySettings(const RunPlan& plan)
{
    Text settings = "threads=" + std::to_string(plan.threads) + " interval=" + std::to_string(plan.interval.count())
        + "ms landing=" + (plan.landingPages ? "on" : "off");
    if (plan.smartWait)
        settings += " smart-wait=" + std::to_string(plan.smartWait->every) + "/"
            + std::to_string(plan.smartWait->minutes) + "min";
    if (plan.backOff)
        settings += " backoff=" + std::to_string(plan.backOff->first.count()) + "-"
            + std::to_string(plan.backOff->longest.count()) + "ms";
    return settings;
}

RunHistory::RunHistory(RunObserver& next, RunReport& report)
    : ForwardingObserver(next)
    , m_report(report)
{
}

RunHistory::~RunHistory() = default;

void RunHistory::SetProblemListener(ProblemListener listener)
{
    std::lock_guard lock(m_mutex);
    m_problemListener = std::make_shared<ProblemListener>(std::move(listener));
}

lists::ResultsTable& RunHistory::Prepare(const RunPlan& plan)
{
    m_table = &m_report.Prepare(plan);
    return *m_table;
}

std::shared_ptr<RunHistory::Recording> RunHistory::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

void RunHistory::OnStarted(const RunPlan& plan, const lists::ResultsTable& table)
{
    const int rows = table.RowCount();
    std::shared_ptr<Recording> earlier = Current();
    // A run superseded by this one is not told finished: it was stopped.
    if (earlier && earlier->recorder && !earlier->finished)
        earlier->recorder->Finish(history::CheckEnd::Stopped, Now());

    std::shared_ptr<Recording> recording;
    // Without a store, or before Prepare set m_table, m_current becomes null, and later row and
    // finish events are only forwarded.
    if (m_store && m_table) {
        recording = std::make_shared<Recording>();
        recording->table = m_table;
        recording->multiSite = plan.IsMultiSite();
        // A multi-site plan without a site list records no sites, so OnRowDone adds nothing for
        // its rows.
        if (plan.IsMultiSite()) {
            if (plan.sites)
                recording->sites = *plan.sites;
        } else {
            recording->sites = {plan.site};
        }
        recording->keywords.reserve(static_cast<std::size_t>(rows));
        // The keywords are copied now, so the recorder's job reads the previous ranks without
        // touching the list.
        for (int row = 0; row < rows; ++row)
            recording->keywords.push_back(m_table->Cell(row, kKeywordColumn));

        history::Check check;
        check.started = Now();
        check.mode = plan.IsMultiSite() ? history::CheckMode::MultiSite : history::CheckMode::SingleSite;
        check.searchBase = plan.searchBase;
        check.sites = recording->sites;
        check.settings = HistorySettings(plan);

        std::shared_ptr<ProblemListener> listener;
        {
            std::lock_guard lock(m_mutex);
            listener = m_problemListener;
        }
        // This is a raw pointer because a captured shared_ptr would be owned by this recording's
        // own recorder and never let the recording go. The recorder is the last member, so its
        // thread ends before the pointed-to members are destroyed.
        Recording* reading = recording.get();
        // waitFor keeps the earlier recording alive until this job has waited for its writes.
        std::shared_ptr<Recording> waitFor = earlier && earlier->recorder ? earlier : nullptr;
        recording->recorder = std::make_unique<history::HistoryRecorder>(
            *m_store, std::move(check),
            [listener](const history::HistoryError& error) {
                if (listener && *listener)
                    (*listener)(error);
            },
            [reading, waitFor](history::HistoryStore& store) {
                // The last rows of the run before are the previous ranks of this one.
                if (waitFor)
                    waitFor->recorder->WaitUntilWritten();
                // There is one vector per site in the order of sites, so Previous's site index
                // follows the site columns.
                std::vector<std::vector<std::optional<history::PreviousRank>>> previous;
                for (const Text& site : reading->sites)
                    previous.push_back(store.Previous(site, reading->keywords, std::numeric_limits<history::CheckId>::max()));
                std::lock_guard lock(reading->previousMutex);
                reading->previous = std::move(previous);
            });
    }

    {
        std::lock_guard lock(m_mutex);
        m_current = recording;
    }
    // Retired recordings whose recorders are done are dropped. The superseded one joins them, so
    // its recorder can go on writing after m_current moves on.
    std::erase_if(m_retired, [](const auto& retired) { return retired->recorder->IsDone(); });
    if (earlier && earlier->recorder)
        m_retired.push_back(std::move(earlier));

    ForwardingObserver::OnStarted(plan, table);
}

void RunHistory::OnRowDone(int row, query::PageStatus status)
{
    // Current is read once, so the whole row goes to one recording even if a newer run replaces
    // m_current meanwhile.
    if (auto recording = Current(); recording && recording->recorder) {
        const lists::ResultsTable& table = *recording->table;
        const history::UtcSeconds now = Now();
        const std::string page(query::PageStatusWord(status));
        const Text keyword = table.Cell(row, kKeywordColumn);
        for (std::size_t s = 0; s < recording->sites.size(); ++s) {
            history::Result result;
            result.keyword = keyword;
            result.site = recording->sites[s];
            result.page = page;
            result.finished = now;
            // Site s's rank is in column 2 + s; the third site, for example, is read from column
            // 4.
            if (recording->multiSite) {
                result.rank = table.Cell(row, kFirstSiteColumn + static_cast<int>(s));
            } else {
                result.rank = table.Cell(row, query::kRankColumn);
                result.landingPage = table.Cell(row, query::kLandingColumn);
                if (result.landingPage == " ") // the list's way of showing that there is none
                    result.landingPage.clear();
            }
            recording->recorder->Add(std::move(result));
        }
    }
    ForwardingObserver::OnRowDone(row, status);
}

void RunHistory::OnFinished(const RunSummary& summary)
{
    if (auto recording = Current(); recording && recording->recorder) {
        // Marking it finished keeps a following OnStarted from closing this recorder again as
        // stopped.
        recording->finished = true;
        recording->recorder->Finish(summary.stopped ? history::CheckEnd::Stopped : history::CheckEnd::Finished, Now());
    }
    ForwardingObserver::OnFinished(summary);
}

std::optional<history::PreviousRank> RunHistory::Previous(int row, int site) const
{
    // Gives nothing until the recorder's job has filled previous, or when the row or site is
    // outside it; an entry that is present may still hold no rank.
    auto recording = Current();
    if (!recording || row < 0 || site < 0)
        return std::nullopt;
    std::lock_guard lock(recording->previousMutex);
    if (static_cast<std::size_t>(site) >= recording->previous.size())
        return std::nullopt;
    const auto& ofSite = recording->previous[static_cast<std::size_t>(site)];
    if (static_cast<std::size_t>(row) >= ofSite.size())
        return std::nullopt;
    return ofSite[static_cast<std::size_t>(row)];
}

void RunHistory::WaitUntilWritten()
{
    // Blocks until the current recorder has written what it was given; without a recording it
    // returns at once.
    if (auto recording = Current(); recording && recording->recorder)
        recording->recorder->WaitUntilWritten();
}

std::optional<history::HistoryError> RunHistory::Error() const
{
    // The current recorder's error, or nothing when no recording is under way.
    if (auto recording = Current(); recording && recording->recorder)
        return recording->recorder->Error();
    return std::nullopt;
}

} // namespace pellorin::run
