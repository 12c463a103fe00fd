/*
 * Carries a check's rows from the run's threads to the store through one writer thread. Add queues
 * rows under m_mutex; the writer records the check, then takes the whole queue as each batch, and
 * writes the end given by Finish only on a pass that finds the queue empty. m_wake tells the
 * writer there is work, and m_written tells WaitUntilWritten that it caught up or stopped.
 */
#include "history/HistoryRecorder.h"

namespace pellorin::history {

HistoryRecorder::HistoryRecorder(HistoryStore& store, Check check, ErrorListener onError, FirstJob first)
    : m_store(store)
    , m_check(std::move(check))
    , m_onError(std::move(onError))
    , m_first(std::move(first))
    , m_writer([this] { Write(); })
{
}

HistoryRecorder::~HistoryRecorder()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void HistoryRecorder::Add(Result result)
{
    // Unlocked early exit once stopped; rechecked under the lock, where a finished check also
    // rejects the row.
    if (m_stopped.load(std::memory_order_relaxed))
        return;
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_end || m_stopped)
            return;
        wasEmpty = m_queue.empty();
        m_queue.push_back(std::move(result));
    }
    // The writer sleeps only on an empty queue, so only the first row pushed needs to wake it.
    if (wasEmpty)
        m_wake.notify_one();
}

void HistoryRecorder::Finish(CheckEnd end, UtcSeconds ended)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_end)
            return;
        m_end.emplace(end, ended);
    }
    m_wake.notify_one();
}

void HistoryRecorder::WaitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    // m_end stays set once given, so after Finish this waits until the end itself is written.
    m_written.wait(lock, [this] { return m_stopped || (m_id && m_queue.empty() && !m_busy && !m_end); });
}

std::optional<CheckId> HistoryRecorder::Id() const
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

std::optional<HistoryError> HistoryRecorder::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void HistoryRecorder::Stop(const HistoryError& error)
{
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
    }
    // The listener hears of it before anyone waiting for the writes wakes up, so that a caller
    // that saw WaitUntilWritten return has also seen the message.
    if (m_onError)
        m_onError(error);
    {
        // Set only after the listener, which ran outside the lock and so could call Id() or
        // Error() without deadlocking.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_queue.clear();
    }
    m_written.notify_all();
}

void HistoryRecorder::Write()
{
    CheckId id = 0;
    try {
        if (m_first)
            m_first(m_store);
        id = m_store.RecordCheck(m_check);
    } catch (const HistoryError& error) {
        Stop(error);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_id = id;
    }
    m_written.notify_all();

    std::vector<Result> batch;
    for (;;) {
        std::optional<std::pair<CheckEnd, UtcSeconds>> end;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (m_queue.empty())
                m_written.notify_all();
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_end || m_closing; });
            // Closing with rows or an end still pending does not return here: they are written
            // first.
            if (m_queue.empty() && !m_end)
                return; // closing with nothing left to write
            batch.clear();
            batch.swap(m_queue);
            m_busy = true;
            if (batch.empty())
                end = m_end; // the end is written after the last row
        }
        try {
            if (!batch.empty()) {
                m_store.RecordResults(id, batch);
                // Loops back: the end is written only after a pass finds no rows left.
                continue;
            }
            m_store.EndCheck(id, end->second, end->first);
        } catch (const HistoryError& error) {
            Stop(error);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_busy = false;
        }
        m_written.notify_all();
        return;
    }
}

} // namespace pellorin::history
