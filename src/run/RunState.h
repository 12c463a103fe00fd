#pragma once

#include <string_view>

namespace pellorin::run {

// Where a run stands.
//   Idle:      no run, or the last one has finished (a new one may start).
//   Running:   submitting queries, or waiting for the last of them.
//   Paused:    held by the user; nothing is submitted and every task is held.
//   SmartWait: the pause the run makes itself every N requests; tasks are held.
//   Stopping:  stopped by the user; its loop is unwinding (a new run may start at once).
// A back-off state (the run holding off while the engine limits the address) belongs here too
// when the run gets one.
enum class RunState { Idle, Running, Paused, SmartWait, Stopping };

// The state's name, for logs and test messages.
std::string_view RunStateName(RunState state);

// Whether the start button starts a run in this state (rather than pausing or resuming one).
constexpr bool AcceptsStart(RunState state)
{
    return state == RunState::Idle || state == RunState::Stopping;
}

} // namespace pellorin::run
