#pragma once

#include "query/QueryEnvironment.h"

#include "run/BlockedPages.h"
#include "run/FurtherRequestPacing.h"
#include "run/LiveSettings.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::proxy {
class ProxyPool;
}

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::run {

// Where the query tasks of a run read their settings and write their rows: cells and page
// statuses go to the run's report list, the domain and the landing option come from the live
// settings, the search base and the time-out from the plan. A request for a result page past
// a keyword's first waits the run's interval first (through the task's control, so that a stop
// or an abandon ends the wait at once) and counts toward the smart wait. Any thread. With
// proxies, each search takes the pool's next usable proxy, no sooner than the interval after
// that proxy's last turn. A proxy answered with the verification page rests for blockedRest, or,
// with a back-off, for its own back-off: the first, doubled at each further verification page
// of that proxy up to the longest, and the first again once it carried an answer.
class RunEnvironment final : public query::QueryEnvironment {
public:
    RunEnvironment(lists::ResultsTable& table, LiveSettings& live, FurtherRequestPacing& pacing, std::string searchBase,
        std::chrono::milliseconds requestTimeout, std::shared_ptr<proxy::ProxyPool> proxies = nullptr,
        std::chrono::milliseconds blockedRest = {}, std::optional<BlockedBackOff> backOff = std::nullopt);

    // The time each proxy keeps between its turns (the pace of one address: 200 ms plus the
    // interval); the run sets it from its live settings.
    void SetProxyInterval(std::chrono::milliseconds interval) { m_proxyInterval.store(interval.count()); }

    Text SiteDomain() override;
    bool LandingPagesWanted() override;
    std::string SearchBase() override;
    void SetCell(int row, int column, const Text& text) override;
    Text WrittenCell(int row, int column) override;
    void SetPageStatus(int row, query::PageOutcome page) override;
    std::chrono::milliseconds RequestTimeout() override;
    bool BeforeFurtherRequest(tasks::TaskControl& control) override;
    void SetAiCitations(int row, const std::vector<bool>& cited) override;
    std::optional<query::Route> TakeRoute(tasks::TaskControl& control, const std::vector<std::size_t>& tried) override;
    void RouteEnded(const query::Route& route, query::RouteEnd end, const std::string& reason) override;

private:
    lists::ResultsTable& m_table;
    LiveSettings& m_live;
    FurtherRequestPacing& m_pacing;
    const std::string m_searchBase;
    const std::chrono::milliseconds m_requestTimeout;
    const std::shared_ptr<proxy::ProxyPool> m_proxies;
    const std::chrono::milliseconds m_blockedRest;
    std::atomic<std::chrono::milliseconds::rep> m_proxyInterval{0};
    std::mutex m_backOffMutex;
    std::vector<BackOffTimes> m_proxyBackOffs; // one per proxy with a back-off; empty without
};

} // namespace pellorin::run
