/*
 * Serves the query tasks of a run over a report list, the live settings, a shared pacing and an
 * optional proxy pool. Most members pass straight through to the table or the live settings.
 * BeforeFurtherRequest waits through the task's control and then counts the request in the pacing.
 * TakeRoute gives a task a direct route, a proxy route, or a mark that no proxy is usable.
 * RouteEnded then tells the pool whether that proxy carried the answer, failed or was blocked, and
 * for how long it rests.
 */
#include "run/RunEnvironment.h"

#include "lists/ResultsTable.h"
#include "proxy/ProxyPool.h"
#include "tasks/TaskControl.h"

namespace pellorin::run {

RunEnvironment::RunEnvironment(lists::ResultsTable& table, LiveSettings& live, FurtherRequestPacing& pacing,
    std::string searchBase, std::chrono::milliseconds requestTimeout, std::shared_ptr<proxy::ProxyPool> proxies,
    std::chrono::milliseconds blockedRest, std::optional<BlockedBackOff> backOff)
    : m_table(table)
    , m_live(live)
    , m_pacing(pacing)
    , m_searchBase(std::move(searchBase))
    , m_requestTimeout(requestTimeout)
    , m_proxies(std::move(proxies))
    , m_blockedRest(blockedRest)
{
    // There is one back-off schedule per proxy, indexed like the pool, and only when both a pool
    // and a back-off are given. RouteEnded tests emptiness to choose between these schedules and
    // the fixed blockedRest.
    if (m_proxies && backOff)
        m_proxyBackOffs.assign(m_proxies->Size(), BackOffTimes(*backOff));
}

Text RunEnvironment::SiteDomain()
{
    return m_live.SiteDomain();
}

bool RunEnvironment::LandingPagesWanted()
{
    return m_live.LandingPagesWanted();
}

std::string RunEnvironment::SearchBase()
{
    return m_searchBase;
}

void RunEnvironment::SetCell(int row, int column, const Text& text)
{
    m_table.SetCell(row, column, text);
}

Text RunEnvironment::WrittenCell(int row, int column)
{
    return m_table.Cell(row, column);
}

void RunEnvironment::SetPageStatus(int row, query::PageOutcome page)
{
    m_table.SetPageStatus(row, page);
}

std::chrono::milliseconds RunEnvironment::RequestTimeout()
{
    return m_requestTimeout;
}

bool RunEnvironment::BeforeFurtherRequest(tasks::TaskControl& control)
{
    // A wait ended early by a stop or an abandon returns false without counting the request toward
    // the smart wait.
    if (!control.Delay(m_pacing.Interval()))
        return false;
    m_pacing.Add();
    return true;
}

void RunEnvironment::SetAiCitations(int row, const std::vector<bool>& cited)
{
    m_table.SetAiCitations(row, cited);
}

std::optional<query::Route> RunEnvironment::TakeRoute(tasks::TaskControl& control, const std::vector<std::size_t>& tried)
{
    // Without a pool, or with an empty one, the task gets a default-constructed Route.
    if (!m_proxies || m_proxies->Size() == 0)
        return query::Route{};
    const proxy::ProxyPool::Turn turn =
        m_proxies->TakeForRequest(std::chrono::milliseconds(m_proxyInterval.load()), control.CancelToken(), tried);
    // No address, index -1 and the third field set tell the task that the pool has no usable
    // proxy.
    if (turn.noneUsable)
        return query::Route{{}, -1, true};
    // The turn gave no proxy, yet the pool is not unusable, so the task gets no route at all.
    if (!turn.proxy)
        return std::nullopt;
    return query::Route{m_proxies->Address(*turn.proxy).CurlUrl(), static_cast<int>(*turn.proxy)};
}

void RunEnvironment::RouteEnded(const query::Route& route, query::RouteEnd end, const std::string& reason)
{
    if (!m_proxies || route.IsDirect())
        return;
    // A route that is not direct carries the pool index that TakeRoute put in it.
    const auto index = static_cast<std::size_t>(route.proxyIndex);
    switch (end) {
    case query::RouteEnd::Carried:
        m_proxies->Succeeded(index);
        if (!m_proxyBackOffs.empty()) {
            // Task threads end their routes concurrently, so the shared schedules are touched only
            // under this mutex.
            const std::lock_guard lock(m_backOffMutex);
            m_proxyBackOffs[index].Reset();
        }
        break;
    case query::RouteEnd::ProxyFailed:
        m_proxies->Failed(index, reason);
        break;
    case query::RouteEnd::Blocked: {
        std::chrono::milliseconds rest = m_blockedRest;
        if (!m_proxyBackOffs.empty()) {
            const std::lock_guard lock(m_backOffMutex);
            // Next gives this proxy's rest and steps it on. With a first of 1000 ms and a longest
            // of 8000 ms, successive blocks rest 1000, 2000, 4000, 8000 and 8000 ms, until a
            // Carried end resets it.
            rest = m_proxyBackOffs[index].Next();
        }
        m_proxies->Blocked(index, rest);
        break;
    }
    }
}

} // namespace pellorin::run
