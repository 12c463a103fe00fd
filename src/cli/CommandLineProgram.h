#pragma once

#include "tasks/TaskPool.h"

#include <string>
#include <vector>

namespace pellorin::cli {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitOutputFailed = 1; // the report went to standard output instead
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotAllQueried = 3; // no thread could be started for some keywords
// Stopped by a signal: 128 + its number, as a shell reports a program the signal ends.
inline constexpr int kExitInterrupted = 130; // SIGINT (Ctrl-C)
inline constexpr int kExitTerminated = 143;  // SIGTERM (a service manager's stop, kill)
inline constexpr int kExitHungUp = 129;      // SIGHUP (the terminal closed)

// The exit status of the stop signal that has arrived (InterruptSignal), or kExitCompleted for none.
int ExitOfStopSignal();

// The whole of pellorin-cli after start-up: reads the options and the inputs, runs the
// queries as the window's start button does, writes the report and returns the exit status.
// Needs a QCoreApplication on the calling thread; talks through descriptors 0, 1 and 2.
// startThread makes the query tasks' threads (tests give one that fails).
int RunCommandLine(
    const std::vector<std::string>& arguments, tasks::ThreadStarter startThread = tasks::StartSystemThread);

} // namespace pellorin::cli
