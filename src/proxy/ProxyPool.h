#pragma once

#include "proxy/Clock.h"
#include "proxy/ProxyAddress.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellorin::tasks {
class CancelToken;
}

namespace pellorin::proxy {

// How long a proxy that failed rests before it is tried again.
struct RestPolicy {
    std::chrono::milliseconds firstRest{30'000};    // after its first failure in a row
    std::chrono::milliseconds longestRest{600'000}; // each further failure in a row doubles the rest up to this
};

// What happened to one proxy during a run, for the end of the run; the address is masked.
struct ProxyTrouble {
    std::string address;
    int failures = 0; // connection or proxy failures
    int blocks = 0;   // engine verification pages
    std::string lastFailure;
};

// The proxies of a run: hands them out in turn, keeps the interval per proxy and rests those
// that fail. Any number of threads may use it at once.
//
// Pacing: a proxy is handed out no sooner than the interval after its previous turn, so N
// proxies together may ask N times as often as one address, none of them faster than the
// interval.
class ProxyPool {
public:
    ProxyPool(std::vector<ProxyAddress> proxies, Clock& clock, RestPolicy policy = {});

    std::size_t Size() const { return m_proxies.size(); }
    const ProxyAddress& Address(std::size_t index) const { return m_proxies[index].address; }

    // The proxy for the next request: the one whose turn comes first (its interval kept, its
    // rest over), the next in list order after the previous turn when several may go at the
    // same time. Waits for that turn; so while every proxy rests, until the first rest ends.
    // Nothing when stop is cancelled during the wait (or before), or when the pool is empty.
    std::optional<std::size_t> Take(std::chrono::milliseconds interval, tasks::CancelToken* stop);

    // What TakeForRequest gives a request.
    struct Turn {
        std::optional<std::size_t> proxy; // none: stopped, an empty pool, or no proxy left to try
        bool noneUsable = false;          // no proxy left to try: see TakeForRequest
    };

    // As Take, for a request that has gone through the proxies of tried already and failed. While
    // every proxy has failed since the last request any of them carried (AllFailed), no rest is
    // waited for: only a proxy whose rest is over and that the request has not tried is handed
    // out, and noneUsable is told when there is none. So a list in which no proxy works fails
    // each request after one round of tries at most, while a proxy whose rest ends is tried again.
    Turn TakeForRequest(std::chrono::milliseconds interval, tasks::CancelToken* stop, const std::vector<std::size_t>& tried);

    // The proxy carried a request: its next failure rests it for the first rest again.
    void Succeeded(std::size_t index);

    // The proxy failed (no connection, a proxy error, credentials refused): it rests, twice as
    // long as the last time when it failed at its previous try too. A failure of a request
    // that was under way when the proxy began resting does not lengthen the rest. The reason
    // is shown at the end of the run and must hold no password.
    void Failed(std::size_t index, std::string reason);

    // The engine answered through the proxy with its verification page: it rests for backOff.
    void Blocked(std::size_t index, std::chrono::milliseconds backOff);

    // Whether every proxy has failed since the last request that any of them carried (an answer
    // of the engine, its verification page included). False for an empty pool.
    bool AllFailed() const;

    // Proxies not resting now.
    std::size_t UsableCount() const;

    // When every proxy rests and at least one of them after the engine's verification page:
    // when the first of them is usable again. None while a proxy is usable, or when all rest
    // after failures only.
    std::optional<TimePoint> BlockedUntil() const;

    // The proxies that failed or were blocked at least once, in list order.
    std::vector<ProxyTrouble> Troubled() const;

private:
    struct Entry {
        ProxyAddress address;
        std::optional<TimePoint> lastTurn;
        TimePoint restUntil{};
        bool restAfterBlock = false; // the rest under way began with a verification page
        int failuresInRow = 0;
        bool failedSinceCarried = false; // failed since the last request any proxy carried
        ProxyTrouble trouble;
    };

    bool Resting(const Entry& entry, TimePoint now) const { return entry.restUntil > now; }
    bool AllFailedLocked() const;
    void CarriedLocked();
    // Take and TakeForRequest; tried null: Take, which waits for rests whatever happened.
    Turn TakeTurn(std::chrono::milliseconds interval, tasks::CancelToken* stop, const std::vector<std::size_t>* tried);

    Clock& m_clock;
    const RestPolicy m_policy;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_proxies; // the addresses never change after construction
    std::size_t m_next = 0;       // where the search for the next turn starts
};

} // namespace pellorin::proxy
