/*
 * Runs the program's run waits on the Qt event loop, with one interrupt shared by every delay.
 */
#include "run/RunWaits.h"

#include <QCoreApplication>

namespace pellorin::run {

void EventLoopWaits::Delay(long long milliseconds)
{
    tasks::ResponsiveDelay(milliseconds, tasks::DelayUnit::Millisecond, &m_interrupt);
}

void EventLoopWaits::Interrupt()
{
    m_interrupt.Interrupt();
}

void EventLoopWaits::ProcessEvents()
{
    QCoreApplication::processEvents();
}

} // namespace pellorin::run
