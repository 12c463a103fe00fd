#pragma once

#include "history/HistoryError.h"
#include "history/HistoryStore.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pellorin::history {

// Records one check as it runs: rows are handed over from any thread at no more cost than a
// queue push, and a writer thread of its own writes them to the store in batches, each batch one
// transaction, so that every row handed over before the program is killed has most likely been
// committed, and the threads of the run never wait on the disk.
//
// When the store fails (a full disk, a damaged file), recording stops for the rest of the check:
// the rows committed so far stay, later ones are dropped, and the error is told once.
class HistoryRecorder {
public:
    // Called once, on the writer thread, when recording stops on an error.
    using ErrorListener = std::function<void(const HistoryError&)>;

    // Work for the writer thread before it records the check (reading what the store held before
    // this check, say), so that it costs the calling thread nothing. A HistoryError it throws
    // stops recording.
    using FirstJob = std::function<void(HistoryStore&)>;

    // Starts the writer thread, which does first, then records check.
    HistoryRecorder(HistoryStore& store, Check check, ErrorListener onError = {}, FirstJob first = {});
    // Writes what was handed over and ends the writer thread. A check never finished stays
    // Unfinished, as one whose program was killed.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Any thread. Dropped once recording has stopped or the check was finished.
    void Add(Result result);
    // Says how the check ended, once its last row was added; written after the rows.
    void Finish(CheckEnd end, UtcSeconds ended);
    // Waits until everything handed over so far has been written (or recording stopped).
    void WaitUntilWritten();

    // The check's id in the store, once the writer has recorded it.
    std::optional<CheckId> Id() const;
    // The error that stopped recording, if one did.
    std::optional<HistoryError> Error() const;
    // Whether the writer has nothing more to do: the end was written, or recording stopped.
    bool IsDone() const { return m_stopped.load(); }

private:
    void Write();
    void Stop(const HistoryError& error);

    HistoryStore& m_store;
    Check m_check;
    ErrorListener m_onError;
    FirstJob m_first;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the writer: there is work
    std::condition_variable m_written; // the waiters: the writer caught up
    std::vector<Result> m_queue;
    std::optional<std::pair<CheckEnd, UtcSeconds>> m_end;
    bool m_closing = false;
    bool m_busy = false;            // the writer holds a batch it has not written yet
    std::atomic<bool> m_stopped{false}; // on an error, or after the end was written
    std::optional<CheckId> m_id;
    std::optional<HistoryError> m_error;

    std::thread m_writer; // last: started once everything above exists
};

} // namespace pellorin::history
