#pragma once

#include "query/PageStatus.h"
#include "text/GbkText.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::tasks {
class TaskControl;
}

namespace pellorin::query {

using text::Text;

// The way out of one search request, and of the landing-page request of its result.
struct Route {
    std::string proxy;   // libcurl's address of the proxy, credentials included; empty: direct
    int proxyIndex = -1; // the proxy's place in the run's list; -1: direct
    // Every proxy of the run has failed and none is left for this request to try: it fails unsent.
    bool noUsableProxy = false;

    bool IsDirect() const { return proxyIndex < 0; }
};

// How a search request through a proxy ended, for the proxy's health.
enum class RouteEnd {
    Carried,     // an answer came through the proxy
    ProxyFailed, // the proxy failed: no connection to it, a proxy error, the password refused
    Blocked,     // the engine answered through it with its verification page
};

// What a query task reads from and writes to its run. The window provides it from
// thread-safe mirrors of its controls, the command line from its options. Every member is
// called from task threads, several at once.
class QueryEnvironment {
public:
    virtual ~QueryEnvironment() = default;

    // The single-site domain, as it stands when the task asks.
    virtual Text SiteDomain() = 0;
    // Whether landing pages are wanted, as it stands when the task asks.
    virtual bool LandingPagesWanted() = 0;
    // The search base address, for example "https://www.baidu.com".
    virtual std::string SearchBase() = 0;
    // Sets one cell of the run's report list (row and column 0-based). Must not wait for
    // the window's thread.
    virtual void SetCell(int row, int column, const Text& text) = 0;
    // The cell as the run's earlier attempts at the row left it (row and column 0-based); empty
    // before any. Must not wait for the window's thread.
    virtual Text WrittenCell(int row, int column)
    {
        (void)row;
        (void)column;
        return {};
    }
    // Records what kind of page the row's keyword got, and why a failed request failed (row
    // 0-based), before its cells are written. Must not wait for the window's thread.
    virtual void SetPageStatus(int row, PageOutcome page) = 0;
    // How long one search request may take in all; a slower one fails, and its row gets "-".
    virtual std::chrono::milliseconds RequestTimeout() { return std::chrono::seconds(30); }
    // Called before each request for a result page past a keyword's first, on the task's
    // thread: the run paces such a request as one of its own (its interval first) and counts
    // it. Ends at once, with false, when the task must end (a stop, an abandon); waits through
    // control. Without a run, nothing to wait for.
    virtual bool BeforeFurtherRequest(tasks::TaskControl& control)
    {
        (void)control;
        return true;
    }
    // Records whether the engine's AI answer on the row's page cites each site (in site
    // order; one for a single-site row). Called only for rows whose page had an AI answer.
    // Must not wait for the window's thread.
    virtual void SetAiCitations(int row, const std::vector<bool>& cited)
    {
        (void)row;
        (void)cited;
    }
    // The route of the next search request: a run with proxies hands out its next usable proxy,
    // waiting for that proxy's turn; nothing when the task was abandoned meanwhile. Direct
    // without proxies. tried: the proxies (by index) through which this request has failed
    // already; when every proxy of the run is failing, only one not tried is handed out, and a
    // route with noUsableProxy when there is none.
    virtual std::optional<Route> TakeRoute(tasks::TaskControl& /*control*/, const std::vector<std::size_t>& /*tried*/)
    {
        return Route{};
    }
    // How the request through a proxy ended; reason says why a proxy failed, without password.
    virtual void RouteEnded(const Route& /*route*/, RouteEnd /*end*/, const std::string& /*reason*/) { }
};

} // namespace pellorin::query
