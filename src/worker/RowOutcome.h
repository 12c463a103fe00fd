#pragma once

#include "queue/QueueRecords.h"

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::worker {

// What a report row came to, as the queue keeps it: its page status and failure reason words, the
// rank cell of each site (columns 2 on), the landing page of a single-site row, the AI answer's
// citations when the page had one.
queue::JobOutcome RowOutcome(const lists::ResultsTable& table, int row, bool multiSite, std::size_t sites);

// The other way: a job's outcome written into a report row (its keyword already there).
void WriteRow(lists::ResultsTable& table, int row, bool multiSite, const queue::JobOutcome& outcome);

} // namespace pellorin::worker
