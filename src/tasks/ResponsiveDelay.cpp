#include "tasks/ResponsiveDelay.h"

#include "tasks/EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace pellorin::tasks {

namespace {

double MillisecondsPer(DelayUnit unit)
{
    switch (unit) {
    case DelayUnit::Second:
        return 1000.0;
    case DelayUnit::Minute:
        return 60000.0;
    case DelayUnit::Hour:
        return 3600000.0;
    case DelayUnit::Millisecond:
        break;
    }
    return 1.0;
}

} // namespace

void DelayInterrupt::Interrupt()
{
    ++m_interrupts;
    for (QEventLoop* loop : m_loops)
        loop->quit();
}

bool ResponsiveDelay(long long amount, DelayUnit unit, DelayInterrupt* interrupt)
{
    using Clock = std::chrono::steady_clock;
    // Typed amounts can be anything: past kLongestDelay a wait is as good as endless, and
    // nothing beyond it may reach the clock's arithmetic, which would overflow.
    const double wanted = static_cast<double>(amount) * MillisecondsPer(unit);
    if (!(wanted >= 1.0))
        return true;
    const auto milliseconds = wanted < static_cast<double>(kLongestDelay.count())
        ? std::chrono::milliseconds(static_cast<long long>(wanted))
        : kLongestDelay;
    const auto due = Clock::now() + milliseconds;

    if (!CanWaitInEventLoop()) {
        std::this_thread::sleep_until(due);
        return true;
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const unsigned interrupts = interrupt ? interrupt->m_interrupts : 0;
    if (interrupt)
        interrupt->m_loops.push_back(&loop);
    bool whole = true;
    // A timer may fire a little early, and takes at most INT_MAX milliseconds: wait again for
    // what is left.
    for (auto left = due - Clock::now(); left > Clock::duration::zero(); left = due - Clock::now()) {
        const double leftMs = std::ceil(std::chrono::duration<double, std::milli>(left).count());
        timer.start(static_cast<int>(std::min(leftMs, static_cast<double>(INT_MAX))));
        // Once the program quits, the thread's event loops refuse to run (-1): waiting on
        // would spin until the due time, so the wait ends and lets its caller unwind.
        const bool quitting = loop.exec() < 0;
        if (quitting || (interrupt && interrupt->m_interrupts != interrupts)) {
            whole = false;
            break;
        }
    }
    if (interrupt)
        std::erase(interrupt->m_loops, &loop);
    return whole;
}

} // namespace pellorin::tasks
