#pragma once

#include <chrono>
#include <vector>

class QEventLoop;

namespace pellorin::tasks {

// The longest wait, over 30 years: a typed interval can be any number.
inline constexpr std::chrono::milliseconds kLongestDelay{1'000'000'000'000};

// Units of ResponsiveDelay's amount.
enum class DelayUnit { Millisecond = 0, Second = 1, Minute = 2, Hour = 3 };

// Ends the window thread's waits that were given it early: a stop click ends the pauses of the
// run it stops at once, not when they are due. Window thread only.
class DelayInterrupt {
public:
    // Ends every wait under way that uses this object, once control comes back to it (a
    // handler that runs nested inside the wait finishes first). Later waits are not affected.
    void Interrupt();

private:
    friend bool ResponsiveDelay(long long, DelayUnit, DelayInterrupt*);
    std::vector<QEventLoop*> m_loops;
    unsigned m_interrupts = 0;
};

// Waits the given time on the window thread while its events go on being handled: clicks
// during the wait run their handlers nested inside it, and a wait started by such a
// handler ends before this one returns. Returns true at its due time, never earlier; at once
// for an amount of 0 or less. Returns false, early, when interrupt is interrupted or the
// program quits (its event loops then no longer run). Amounts beyond kLongestDelay wait
// kLongestDelay. Off the window thread it simply sleeps.
bool ResponsiveDelay(long long amount, DelayUnit unit = DelayUnit::Millisecond, DelayInterrupt* interrupt = nullptr);

} // namespace pellorin::tasks
