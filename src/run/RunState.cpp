/*
 * Maps each run state to a short lowercase name.
 */
#include "run/RunState.h"

namespace pellorin::run {

std::string_view RunStateName(RunState state)
{
    switch (state) {
    case RunState::Idle:
        return "idle";
    case RunState::Running:
        return "running";
    case RunState::Paused:
        return "paused";
    case RunState::SmartWait:
        return "smart wait";
    case RunState::Stopping:
        return "stopping";
    case RunState::BackingOff:
        return "backing off";
    }
    // Returned only for a value outside the six named states, such as one cast from an
    // out-of-range integer.
    return "?";
}

} // namespace pellorin::run
