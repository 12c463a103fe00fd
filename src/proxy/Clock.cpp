#include "proxy/Clock.h"

#include "tasks/CancelToken.h"

#include <condition_variable>
#include <mutex>

namespace pellorin::proxy {

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }

    bool WaitUntil(TimePoint deadline, tasks::CancelToken* stop) override
    {
        std::mutex mutex;
        std::condition_variable woken;
        bool cancelled = false;
        const tasks::CancelRegistration registration(stop, [&] {
            const std::lock_guard lock(mutex);
            cancelled = true;
            woken.notify_all();
        });
        std::unique_lock lock(mutex);
        // A cancel before the registration has no waker to call: the token still says so.
        const auto stopped = [&] { return cancelled || (stop && stop->IsCancelled()); };
        return !woken.wait_until(lock, deadline, stopped);
    }
};

} // namespace

Clock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}

} // namespace pellorin::proxy
