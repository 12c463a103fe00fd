#pragma once

#include "query/QueryEnvironment.h"

#include "run/FurtherRequestPacing.h"
#include "run/LiveSettings.h"

#include <chrono>
#include <string>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::run {

// Where the query tasks of a run read their settings and write their rows: cells and page
// statuses go to the run's report list, the domain and the landing option come from the live
// settings, the search base and the time-out from the plan. A request for a result page past
// a keyword's first waits the run's interval first (through the task's control, so that a stop
// or an abandon ends the wait at once) and counts toward the smart wait. Any thread.
class RunEnvironment final : public query::QueryEnvironment {
public:
    RunEnvironment(lists::ResultsTable& table, LiveSettings& live, FurtherRequestPacing& pacing, std::string searchBase,
        std::chrono::milliseconds requestTimeout);

    Text SiteDomain() override;
    bool LandingPagesWanted() override;
    std::string SearchBase() override;
    void SetCell(int row, int column, const Text& text) override;
    void SetPageStatus(int row, query::PageOutcome page) override;
    std::chrono::milliseconds RequestTimeout() override;
    bool BeforeFurtherRequest(tasks::TaskControl& control) override;
    void SetAiCitations(int row, const std::vector<bool>& cited) override;

private:
    lists::ResultsTable& m_table;
    LiveSettings& m_live;
    FurtherRequestPacing& m_pacing;
    const std::string m_searchBase;
    const std::chrono::milliseconds m_requestTimeout;
};

} // namespace pellorin::run
