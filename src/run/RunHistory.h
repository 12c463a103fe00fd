#pragma once

#include "history/HistoryError.h"
#include "history/HistoryRecords.h"
#include "run/RunObserver.h"
#include "run/RunReport.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pellorin::history {
class HistoryStore;
}

namespace pellorin::run {

// Keeps every run in the rank history. It stands between a run and its front end, as the run's
// observer and report list: it passes every event and the list on, records the run as a check
// and each row as its query ends (for every site of a multi-site run), and knows for every row
// the rank its keyword had in the latest earlier check, for the front to show the change.
//
// Rows are handed to a HistoryRecorder, whose own thread writes them: the run's threads never
// wait on the disk, and the previous ranks are read there too, before the check is recorded.
class RunHistory final : public ForwardingObserver, public RunReport {
public:
    // Told when recording stops on an error (a full disk, a damaged file), once per run, on the
    // history's own thread.
    using ProblemListener = std::function<void(const history::HistoryError&)>;

    RunHistory(RunObserver& next, RunReport& report);
    ~RunHistory() override;
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    // Where the next runs are recorded; null (the start) records nothing. The store must outlive
    // this object.
    void SetStore(history::HistoryStore* store) { m_store = store; }
    history::HistoryStore* Store() const { return m_store; }
    void SetProblemListener(ProblemListener listener);

    // RunReport
    lists::ResultsTable& Prepare(const RunPlan& plan) override;
    // RunObserver
    void OnStarted(const RunPlan& plan, const lists::ResultsTable& table) override;
    void OnRowDone(int row, query::PageStatus status) override;
    void OnFinished(const RunSummary& summary) override;

    // The rank of row's keyword for the site at index site (0 for a single-site run) in the
    // latest check before the last run; none when there was none, nothing is recorded, or it is
    // not read yet. Any thread.
    std::optional<history::PreviousRank> Previous(int row, int site) const;
    // Waits until the last run's previous ranks are read and the rows handed over are written.
    void WaitUntilWritten();
    // The error that stopped the last run's recording, if one did.
    std::optional<history::HistoryError> Error() const;

private:
    struct Recording;

    std::shared_ptr<Recording> Current() const;

    RunReport& m_report;
    history::HistoryStore* m_store = nullptr;
    lists::ResultsTable* m_table = nullptr; // the last prepared list
    mutable std::mutex m_mutex;              // guards the two below
    std::shared_ptr<Recording> m_current;
    std::shared_ptr<ProblemListener> m_problemListener;
    // Recordings of earlier runs whose writers may still be busy; dropped once done.
    std::vector<std::shared_ptr<Recording>> m_retired;
};

// The run's settings as the history keeps them, for example "threads=8 interval=300ms landing=on"
// (and " backoff=300000-3600000ms" when verification pages make the run back off).
Text HistorySettings(const RunPlan& plan);

} // namespace pellorin::run
