#pragma once

#include "proxy/ProxyPool.h"
#include "query/PageStatus.h"
#include "run/RunPlan.h"
#include "run/RunState.h"

#include <chrono>
#include <vector>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::run {

// What a run comes to, told at its end.
struct RunSummary {
    bool stopped = false; // stopped by the user (or the program's end) before it was complete
    int rows = 0;         // keyword rows of the run
    // Rows that were never queried because no thread could be started for them; they count as
    // rows without a result page.
    int unqueried = 0;
    query::PageStatusCounts pages; // the page status of every row (Unread for rows never queried)
    // The proxies that failed or were blocked during the run, masked, in list order.
    std::vector<proxy::ProxyTrouble> troubledProxies;

    // Keywords the run got no result page for: the queried ones whose page was missing, and the
    // rows never queried.
    int WithoutResultPage() const { return pages.Missing() + unqueried; }
};

// What a run tells its front end, as it happens. Every member is called on the thread that
// drives the run (the window thread), except OnRowDone. Members do nothing unless overridden.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // Start() was refused: nothing else happens.
    virtual void OnRefused(Refusal /*reason*/) { }
    virtual void OnStateChanged(RunState /*state*/) { }
    // The report list holds the run's rows; the first query comes next. The run's tasks write
    // the list's cells from their threads until the run has finished: read it through its own
    // (thread-safe) members, for example at OnRowDone or OnFinished.
    virtual void OnStarted(const RunPlan& /*plan*/, const lists::ResultsTable& /*table*/) { }
    // The query of a row (0-based) has ended with the given page status. Called on the task's
    // own thread, several at once, and never for a task that was abandoned; must not wait for
    // the window thread.
    virtual void OnRowDone(int /*row*/, query::PageStatus /*status*/) { }
    // The run holds its tasks for a smart wait of this many minutes.
    virtual void OnSmartWaitStarted(long long /*minutes*/) { }
    // The smart wait is over and the run goes on. A stop during the wait ends the run instead.
    virtual void OnSmartWaitEnded() { }
    // The engine answered with its verification page: the run holds its tasks for this long,
    // then asks the blocked keywords again. Resume() ends the back-off early.
    virtual void OnBackOffStarted(std::chrono::milliseconds /*length*/) { }
    // The back-off is over and the run goes on. A stop during the back-off ends the run instead.
    virtual void OnBackOffEnded() { }
    // A run with proxies: how many of them are usable now (not resting). Told at the start and
    // whenever the number changes between two submissions.
    virtual void OnProxiesUsable(std::size_t /*usable*/, std::size_t /*total*/) { }
    // A run with proxies: every proxy has failed since the last request any of them carried
    // (none true), so that the keywords still to come fail as "no usable proxy" after one round
    // of tries at most; false once a proxy carries a request again. Told between two submissions,
    // when it changes.
    virtual void OnNoUsableProxy(bool /*none*/) { }
    // Every row is submitted (or the run was stopped): the run waits for its last tasks. Told
    // again when keywords blocked meanwhile were asked again after a back-off.
    virtual void OnFinishing() { }
    // The run has ended and its state is Idle again. Not told for a run superseded by a newer
    // one started meanwhile.
    virtual void OnFinished(const RunSummary& /*summary*/) { }
};

// Passes every event on to another observer: the base of observers that add to a front end's
// (a history that records every run, for example). Override a member and call the base's.
class ForwardingObserver : public RunObserver {
public:
    explicit ForwardingObserver(RunObserver& next)
        : m_next(next)
    {
    }

    void OnRefused(Refusal reason) override { m_next.OnRefused(reason); }
    void OnStateChanged(RunState state) override { m_next.OnStateChanged(state); }
    void OnStarted(const RunPlan& plan, const lists::ResultsTable& table) override { m_next.OnStarted(plan, table); }
    void OnRowDone(int row, query::PageStatus status) override { m_next.OnRowDone(row, status); }
    void OnSmartWaitStarted(long long minutes) override { m_next.OnSmartWaitStarted(minutes); }
    void OnSmartWaitEnded() override { m_next.OnSmartWaitEnded(); }
    void OnBackOffStarted(std::chrono::milliseconds length) override { m_next.OnBackOffStarted(length); }
    void OnBackOffEnded() override { m_next.OnBackOffEnded(); }
    void OnProxiesUsable(std::size_t usable, std::size_t total) override { m_next.OnProxiesUsable(usable, total); }
    void OnNoUsableProxy(bool none) override { m_next.OnNoUsableProxy(none); }
    void OnFinishing() override { m_next.OnFinishing(); }
    void OnFinished(const RunSummary& summary) override { m_next.OnFinished(summary); }

private:
    RunObserver& m_next;
};

// Tells every event to each of several observers, in the order they were added.
class ObserverList final : public RunObserver {
public:
    void Add(RunObserver& observer) { m_observers.push_back(&observer); }

    void OnRefused(Refusal reason) override { Tell([&](RunObserver& o) { o.OnRefused(reason); }); }
    void OnStateChanged(RunState state) override { Tell([&](RunObserver& o) { o.OnStateChanged(state); }); }
    void OnStarted(const RunPlan& plan, const lists::ResultsTable& table) override
    {
        Tell([&](RunObserver& o) { o.OnStarted(plan, table); });
    }
    void OnRowDone(int row, query::PageStatus status) override
    {
        Tell([&](RunObserver& o) { o.OnRowDone(row, status); });
    }
    void OnSmartWaitStarted(long long minutes) override
    {
        Tell([&](RunObserver& o) { o.OnSmartWaitStarted(minutes); });
    }
    void OnSmartWaitEnded() override { Tell([](RunObserver& o) { o.OnSmartWaitEnded(); }); }
    void OnBackOffStarted(std::chrono::milliseconds length) override
    {
        Tell([&](RunObserver& o) { o.OnBackOffStarted(length); });
    }
    void OnBackOffEnded() override { Tell([](RunObserver& o) { o.OnBackOffEnded(); }); }
    void OnProxiesUsable(std::size_t usable, std::size_t total) override
    {
        Tell([&](RunObserver& o) { o.OnProxiesUsable(usable, total); });
    }
    void OnNoUsableProxy(bool none) override { Tell([&](RunObserver& o) { o.OnNoUsableProxy(none); }); }
    void OnFinishing() override { Tell([](RunObserver& o) { o.OnFinishing(); }); }
    void OnFinished(const RunSummary& summary) override { Tell([&](RunObserver& o) { o.OnFinished(summary); }); }

private:
    template<class Event>
    void Tell(const Event& event)
    {
        for (RunObserver* observer : m_observers)
            event(*observer);
    }

    std::vector<RunObserver*> m_observers;
};

} // namespace pellorin::run
