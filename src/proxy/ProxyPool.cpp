#include "proxy/ProxyPool.h"

#include "tasks/CancelToken.h"

#include <algorithm>

namespace pellorin::proxy {

ProxyPool::ProxyPool(std::vector<ProxyAddress> proxies, Clock& clock, RestPolicy policy)
    : m_clock(clock)
    , m_policy(policy)
{
    m_proxies.reserve(proxies.size());
    for (ProxyAddress& address : proxies) {
        Entry entry;
        entry.trouble.address = address.Masked();
        entry.address = std::move(address);
        m_proxies.push_back(std::move(entry));
    }
}

std::optional<std::size_t> ProxyPool::Take(std::chrono::milliseconds interval, tasks::CancelToken* stop)
{
    return TakeTurn(interval, stop, nullptr).proxy;
}

ProxyPool::Turn ProxyPool::TakeForRequest(
    std::chrono::milliseconds interval, tasks::CancelToken* stop, const std::vector<std::size_t>& tried)
{
    return TakeTurn(interval, stop, &tried);
}

ProxyPool::Turn ProxyPool::TakeTurn(
    std::chrono::milliseconds interval, tasks::CancelToken* stop, const std::vector<std::size_t>* tried)
{
    if (m_proxies.empty() || (stop && stop->IsCancelled()))
        return {};
    interval = std::max(interval, std::chrono::milliseconds(0));
    for (;;) {
        std::unique_lock lock(m_mutex);
        const TimePoint now = m_clock.Now();
        // With every proxy failing, waiting for the rests would hold each request for minutes.
        const bool onlyRested = tried && AllFailedLocked();
        std::optional<std::size_t> chosen;
        TimePoint chosenTurn = TimePoint::max();
        for (std::size_t step = 0; step < m_proxies.size(); ++step) {
            const std::size_t index = (m_next + step) % m_proxies.size();
            const Entry& entry = m_proxies[index];
            if (onlyRested &&
                (Resting(entry, now) || std::find(tried->begin(), tried->end(), index) != tried->end()))
                continue;
            TimePoint turn = std::max(now, entry.restUntil);
            if (entry.lastTurn)
                turn = std::max(turn, *entry.lastTurn + interval);
            if (!chosen || turn < chosenTurn) {
                chosen = index;
                chosenTurn = turn;
            }
        }
        if (!chosen)
            return Turn{std::nullopt, true};
        // The turn is taken before the wait, so that other threads take the turns after it.
        m_proxies[*chosen].lastTurn = chosenTurn;
        m_next = (*chosen + 1) % m_proxies.size();
        lock.unlock();

        if (chosenTurn <= now)
            return Turn{chosen, false};
        if (!m_clock.WaitUntil(chosenTurn, stop))
            return {};
        // The proxy may have begun to rest while this thread waited for its turn.
        const std::lock_guard relock(m_mutex);
        if (!Resting(m_proxies[*chosen], m_clock.Now()))
            return Turn{chosen, false};
    }
}

void ProxyPool::Succeeded(std::size_t index)
{
    const std::lock_guard lock(m_mutex);
    m_proxies[index].failuresInRow = 0;
    CarriedLocked();
}

void ProxyPool::CarriedLocked()
{
    for (Entry& entry : m_proxies)
        entry.failedSinceCarried = false;
}

bool ProxyPool::AllFailedLocked() const
{
    return !m_proxies.empty() &&
        std::all_of(m_proxies.begin(), m_proxies.end(), [](const Entry& entry) { return entry.failedSinceCarried; });
}

bool ProxyPool::AllFailed() const
{
    const std::lock_guard lock(m_mutex);
    return AllFailedLocked();
}

void ProxyPool::Failed(std::size_t index, std::string reason)
{
    const std::lock_guard lock(m_mutex);
    Entry& entry = m_proxies[index];
    ++entry.trouble.failures;
    entry.trouble.lastFailure = std::move(reason);
    entry.failedSinceCarried = true;
    const TimePoint now = m_clock.Now();
    if (Resting(entry, now))
        return;
    auto rest = m_policy.firstRest;
    for (int i = 0; i < entry.failuresInRow && rest < m_policy.longestRest; ++i)
        rest *= 2;
    entry.restUntil = now + std::min(rest, m_policy.longestRest);
    entry.restAfterBlock = false;
    ++entry.failuresInRow;
}

void ProxyPool::Blocked(std::size_t index, std::chrono::milliseconds backOff)
{
    const std::lock_guard lock(m_mutex);
    Entry& entry = m_proxies[index];
    ++entry.trouble.blocks;
    CarriedLocked(); // the engine's answer came through: the proxy works, the address is limited
    const TimePoint until = m_clock.Now() + backOff;
    if (until >= entry.restUntil) {
        entry.restUntil = until;
        entry.restAfterBlock = true;
    }
}

std::size_t ProxyPool::UsableCount() const
{
    const std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock.Now();
    return static_cast<std::size_t>(
        std::count_if(m_proxies.begin(), m_proxies.end(), [&](const Entry& entry) { return !Resting(entry, now); }));
}

std::optional<TimePoint> ProxyPool::BlockedUntil() const
{
    const std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock.Now();
    std::optional<TimePoint> first;
    bool blocked = false;
    for (const Entry& entry : m_proxies) {
        if (!Resting(entry, now))
            return std::nullopt;
        blocked = blocked || entry.restAfterBlock;
        first = first ? std::min(*first, entry.restUntil) : entry.restUntil;
    }
    return blocked ? first : std::nullopt;
}

std::vector<ProxyTrouble> ProxyPool::Troubled() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<ProxyTrouble> troubled;
    for (const Entry& entry : m_proxies) {
        if (entry.trouble.failures > 0 || entry.trouble.blocks > 0)
            troubled.push_back(entry.trouble);
    }
    return troubled;
}

} // namespace pellorin::proxy
