#pragma once

#include "cli/CliOptions.h"
#include "tasks/TaskPool.h"

namespace pellorin::cli {

// pellorin-cli submit, worker, follow, runs and cancel: the shared queue on PostgreSQL. A store
// that cannot be used at the start is told on one line and gives exit status 2.
int RunQueueCommand(const ParsedCommandLine& parsed, tasks::ThreadStarter startThread);

} // namespace pellorin::cli
