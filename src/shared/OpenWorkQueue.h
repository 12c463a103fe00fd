#pragma once

#include "queue/WorkQueue.h"

#include <memory>
#include <string>

namespace pellorin::shared {

// The work queue at a store's address: a postgresql:// address is the shared database's queue.
// Throws a queue::QueueError (Refused) for any other address, a bad address or a refused login, and
// (Away) when no server answers there.
std::unique_ptr<queue::WorkQueue> OpenWorkQueue(const std::string& address);

} // namespace pellorin::shared
