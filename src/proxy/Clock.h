#pragma once

#include <chrono>

namespace pellorin::tasks {
class CancelToken;
}

namespace pellorin::proxy {

using TimePoint = std::chrono::steady_clock::time_point;

// Where the proxy pool reads the time and waits, so that a test can pass minutes of rests and
// pacing without sleeping through them.
class Clock {
public:
    virtual ~Clock() = default;

    virtual TimePoint Now() const = 0;

    // Waits until the deadline. False, early, once stop is cancelled (at once when it already
    // is); stop may be null.
    virtual bool WaitUntil(TimePoint deadline, tasks::CancelToken* stop) = 0;
};

// The steady clock, waiting on a condition variable that a cancel wakes.
Clock& SystemClock();

} // namespace pellorin::proxy
