#pragma once

#include "query/QueryEnvironment.h"

#include <atomic>
#include <memory>

namespace pellorin::run {

using text::Text;

// What a run shares with its tasks about the requests for result pages past a keyword's
// first: the interval as the run last read it, and how many such requests there were, which
// count toward the smart wait as the run's own requests do. Any thread.
class FurtherRequestPacing {
public:
    void SetInterval(long long milliseconds) { m_interval.store(milliseconds); }
    std::chrono::milliseconds Interval() const { return std::chrono::milliseconds(m_interval.load()); }
    void Add() { m_count.fetch_add(1); }
    long long Count() const { return m_count.load(); }

private:
    std::atomic<long long> m_interval{0};
    std::atomic<long long> m_count{0};
};

// A front end's environment as the tasks of one run see it: everything as the front end
// gives it, and further requests paced by the run (its interval first, through the task's
// control, so that a stop or an abandon ends the wait at once) and counted.
class PacedEnvironment final : public query::QueryEnvironment {
public:
    PacedEnvironment(query::QueryEnvironment& front, std::shared_ptr<FurtherRequestPacing> pacing)
        : m_front(front)
        , m_pacing(std::move(pacing))
    {
    }

    Text SiteDomain() override { return m_front.SiteDomain(); }
    bool LandingPagesWanted() override { return m_front.LandingPagesWanted(); }
    std::string SearchBase() override { return m_front.SearchBase(); }
    void SetCell(int row, int column, const Text& text) override { m_front.SetCell(row, column, text); }
    void SetPageStatus(int row, query::PageStatus status) override { m_front.SetPageStatus(row, status); }
    std::chrono::milliseconds RequestTimeout() override { return m_front.RequestTimeout(); }
    void SetAiCitations(int row, const std::vector<bool>& cited) override { m_front.SetAiCitations(row, cited); }
    bool BeforeFurtherRequest(tasks::TaskControl& control) override;

private:
    query::QueryEnvironment& m_front;
    const std::shared_ptr<FurtherRequestPacing> m_pacing;
};

} // namespace pellorin::run
