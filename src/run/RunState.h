#pragma once

#include <string_view>

namespace pellorin::run {

// Where a run stands.
//   Idle:      no run, or the last one has finished (a new one may start).
//   Running:   submitting queries, or waiting for the last of them.
//   Paused:    held by the user; nothing is submitted and every task is held.
//   SmartWait: the pause the run makes itself every N requests; tasks are held.
//   Stopping:  stopped by the user; its loop is unwinding (a new run may start at once).
//   BackingOff: the engine answered with its verification page: the run holds its tasks and
//              submits nothing for a while, then asks the blocked keywords again.
enum class RunState { Idle, Running, Paused, SmartWait, Stopping, BackingOff };

// The state's name, for logs and test messages.
std::string_view RunStateName(RunState state);

// Whether the start button starts a run in this state (rather than pausing or resuming one).
constexpr bool AcceptsStart(RunState state)
{
    return state == RunState::Idle || state == RunState::Stopping;
}

} // namespace pellorin::run
