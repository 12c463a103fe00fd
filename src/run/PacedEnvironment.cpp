/*
 * Paces further requests: the front end's check, then the run's interval, and only then counts
 * them.
 */
#include "run/PacedEnvironment.h"

#include "tasks/TaskControl.h"

namespace pellorin::run {

bool PacedEnvironment::BeforeFurtherRequest(tasks::TaskControl& control)
{
    if (!m_front.BeforeFurtherRequest(control) || !control.Delay(m_pacing->Interval()))
        return false;
    m_pacing->Add();
    return true;
}

} // namespace pellorin::run
