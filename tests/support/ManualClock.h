#pragma once

// A clock for tests that never sleeps: a wait moves the time to its deadline at once and is
// recorded, so minutes of pacing and rests pass in microseconds and can be checked exactly.
#include "proxy/Clock.h"

#include "tasks/CancelToken.h"

#include <mutex>
#include <vector>

namespace pellorin::test {

class ManualClock final : public proxy::Clock {
public:
    proxy::TimePoint Now() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }

    bool WaitUntil(proxy::TimePoint deadline, tasks::CancelToken* stop) override
    {
        const std::lock_guard lock(m_mutex);
        if (stop && stop->IsCancelled())
            return false;
        m_waits.push_back(deadline);
        if (deadline > m_now)
            m_now = deadline;
        return true;
    }

    void Advance(std::chrono::milliseconds amount)
    {
        const std::lock_guard lock(m_mutex);
        m_now += amount;
    }

    // Time since the clock's start, for readable expectations.
    std::chrono::milliseconds Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - proxy::TimePoint());
    }

    std::vector<proxy::TimePoint> Waits() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    mutable std::mutex m_mutex;
    proxy::TimePoint m_now{};
    std::vector<proxy::TimePoint> m_waits;
};

} // namespace pellorin::test
