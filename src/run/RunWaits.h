#pragma once

#include "tasks/ResponsiveDelay.h"

namespace pellorin::run {

// The waits of a run, in one place that tests can speed up.
class RunWaits {
public:
    virtual ~RunWaits() = default;
    virtual void Delay(long long milliseconds) = 0; // handles events meanwhile
    virtual void ProcessEvents() = 0;
    // Ends the delays under way early, once control comes back to them (a stop).
    virtual void Interrupt() = 0;
};

// The waits of the program: ResponsiveDelay and the event loop's pending events.
class EventLoopWaits final : public RunWaits {
public:
    void Delay(long long milliseconds) override;
    void ProcessEvents() override;
    void Interrupt() override;

private:
    tasks::DelayInterrupt m_interrupt;
};

} // namespace pellorin::run
