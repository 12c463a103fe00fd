#pragma once

#include "tasks/TaskControl.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace pellorin::tasks {

// What became of a submitted routine.
enum class Submission {
    Started,  // it runs on a thread of its own
    Refused,  // the pool was held or stopped: nothing was started
    NoThread, // the system gave no thread for it: the routine is dropped
};

// Starts a thread that runs body; nothing when the system gives no thread.
using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body)>;

// The system's threads: std::thread, and nothing when it throws.
std::optional<std::thread> StartSystemThread(std::function<void()> body);

// Runs every task on a new thread of its own, at most the thread count at once. When that
// many are tracked, Submit waits, on the window thread and handling its events meanwhile,
// for the oldest task to end (not for whichever ends first). Tasks are held and abandoned
// cooperatively through their TaskControl. All members are called on the window thread;
// they may nest, since Submit's wait runs other handlers (a stop click runs Stop inside it).
class TaskPool {
public:
    using Routine = std::function<void(TaskControl&)>;
    static constexpr int kDefaultThreadCount = 10;
    // A typed thread count can be any number; beyond this many threads a run gains nothing
    // (submissions are paced) and the system's limits come near.
    static constexpr int kMaxThreadCount = 1000;

    // starter makes the tasks' threads; tests give one that fails.
    explicit TaskPool(ThreadStarter starter = StartSystemThread);
    // Abandons every task and waits until their threads have ended.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Abandons what an earlier run left and opens the pool for threadCount tasks at once
    // (below 1 counts as 1, above kMaxThreadCount as kMaxThreadCount).
    void Create(int threadCount = kDefaultThreadCount);
    // Starts the routine on a new thread: Refused when the pool is held or stopped (also by a
    // handler that ran while Submit waited for room), NoThread when no thread could be made.
    Submission TrySubmit(Routine routine);
    // TrySubmit, true when the routine was started.
    bool Submit(Routine routine) { return TrySubmit(std::move(routine)) == Submission::Started; }
    // Abandons every tracked task; Submit starts nothing until Create or Resume.
    void Stop();
    // Holds every tracked task; holds add up. Submit starts nothing until Resume.
    void Pause();
    // Releases one hold of every tracked task and opens the pool.
    void Resume();

    bool IsHalted() const { return m_halted; }
    // How many tasks may run at once, as the last Create set it.
    int ThreadCount() const { return m_lastIndex + 1; }
    // Waits, handling events, until every tracked task has ended; false when the pool was
    // stopped or held meanwhile.
    bool WaitUntilIdle();

private:
    struct Task;
    using TaskPointer = std::shared_ptr<Task>;

    // Waits for the task's end, handling the window's events meanwhile.
    static void WaitForTaskEnd(Task& task);
    void ForgetEndedAbandoned();
    // Joins the threads of tracked tasks that have ended, so that a large thread count does not
    // keep thousands of finished threads (and their stacks) until they are pushed out.
    void JoinEnded();

    const ThreadStarter m_startThread;
    int m_lastIndex = 0;               // thread count - 1
    std::deque<TaskPointer> m_threads; // oldest first; null for an abandoned task
    bool m_halted = false;
    std::vector<TaskPointer> m_abandoned; // still to be joined
};

} // namespace pellorin::tasks
