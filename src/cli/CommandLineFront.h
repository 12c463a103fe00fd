#pragma once

#include "cli/ProgressLine.h"
#include "lists/ResultsTable.h"

#include "run/RunObserver.h"
#include "run/RunReport.h"

#include <atomic>
#include <optional>

namespace pellorin::cli {

// The command line's side of a run: the report lists in memory, and what the run's events
// tell: its progress (rows done, ranked, blocked, the smart wait, a back-off), a refusal, its summary.
class CommandLineFront final : public run::RunObserver {
public:
    // Where the run writes its rows.
    run::RunReport& Report() { return m_lists; }
    // The report list of the run's mode.
    const lists::ResultsTable& Table() const { return m_lists.Table(m_mode); }
    RunProgress Progress() const;
    // Why the run did not start, when it did not.
    std::optional<run::Refusal> Refusal() const { return m_refusal; }
    // What the run came to; empty until it has finished.
    const std::optional<run::RunSummary>& Summary() const { return m_summary; }

    // RunObserver
    void OnRefused(run::Refusal reason) override { m_refusal = reason; }
    void OnStarted(const run::RunPlan& plan, const lists::ResultsTable& table) override;
    void OnRowDone(int row, query::PageStatus status) override;
    void OnSmartWaitStarted(long long minutes) override;
    void OnSmartWaitEnded() override { m_smartWaitMinutes = -1; }
    void OnBackOffStarted(std::chrono::milliseconds length) override;
    void OnBackOffEnded() override { m_backOffEnd = kNoBackOff; }
    void OnProxiesUsable(std::size_t usable, std::size_t total) override;
    void OnFinishing() override
    {
        m_smartWaitMinutes = -1;
        m_backOffEnd = kNoBackOff;
    }
    void OnFinished(const run::RunSummary& summary) override { m_summary = summary; }

private:
    bool RowRanks(int row) const;

    run::ReportLists m_lists;
    run::RunMode m_mode = run::RunMode::SingleSite;
    std::optional<run::Refusal> m_refusal;
    std::optional<run::RunSummary> m_summary;
    int m_total = 0;
    std::atomic<long long> m_smartWaitMinutes{-1}; // -1: no smart wait under way
    static constexpr long long kNoBackOff = -1;
    std::atomic<long long> m_backOffEnd{kNoBackOff}; // steady-clock milliseconds when the back-off ends
    // Rows are told done on the tasks' threads.
    std::atomic<int> m_done{0};
    std::atomic<int> m_ranked{0};
    std::atomic<int> m_blocked{0};
    std::atomic<int> m_proxies{0};
    std::atomic<int> m_usableProxies{0};
};

} // namespace pellorin::cli
