// The pool on the window thread of a QCoreApplication, as the program runs it.
#include "tasks/TaskPool.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <latch>
#include <mutex>

namespace pellorin::tasks {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the tasks of a test did, in order.
class Journal {
public:
    // Tasks on pool threads append at the same time, so each append takes the lock.
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the test reads a settled snapshot while tasks keep
    // running.
    std::vector<std::string> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A task that passes hold points until it is told to end (or is abandoned).
struct Gate {
    // Atomic because the test thread or a timer sets it while a pool thread polls it.
    std::atomic<bool> open{false};
    // The routine polls Delay(2ms) until the gate opens and logs "abandoned" once Delay returns
    // false. It logs "end" inside Write, so if the task is abandoned at that point it logs
    // "abandoned" instead. It captures this and journal by reference, so the Gate and Journal must
    // outlive the task.
    TaskPool::Routine Task(Journal& journal, std::string name)
    {
        return [this, &journal, name](TaskControl& control) {
            journal.Add(name + " start");
            while (!open.load()) {
                if (!control.Delay(2ms)) {
                    journal.Add(name + " abandoned");
                    return;
                }
            }
            if (control.Write([&] { journal.Add(name + " end"); }))
                return;
            journal.Add(name + " abandoned");
        };
    }
};

// Ignores what Write and Delay return, so an abandoned Quick task writes nothing more but still
// runs to its return.
TaskPool::Routine Quick(Journal& journal, std::string name)
{
    return [&journal, name](TaskControl& control) {
        control.Write([&] { journal.Add(name + " start"); });
        control.Delay(5ms);
        control.Write([&] { journal.Add(name + " end"); });
    };
}

TEST(TaskPool, OneThreadRunsTasksOneAfterAnother)
{
    Journal journal;
    TaskPool pool;
    // With one thread, each task ends before the next starts, so the journal shows the exact
    // order.
    pool.Create(1);
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(pool.Submit(Quick(journal, name)));
    EXPECT_TRUE(pool.WaitUntilIdle());
    EXPECT_EQ(
        journal.Entries(), (std::vector<std::string>{"a start", "a end", "b start", "b end", "c start", "c end"}));
}

TEST(TaskPool, ThreadCountBelowOneCountsAsOne)
{
    // A count of 0 or -3 gives one thread, shown by the strictly serial order of a and b.
    for (const int count : {0, -3}) {
        Journal journal;
        TaskPool pool;
        pool.Create(count);
        EXPECT_TRUE(pool.Submit(Quick(journal, "a")));
        EXPECT_TRUE(pool.Submit(Quick(journal, "b")));
        EXPECT_TRUE(pool.WaitUntilIdle());
        EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"a start", "a end", "b start", "b end"})) << count;
    }
}

TEST(TaskPool, ThreadCountIsKeptWithinItsBounds)
{
    TaskPool pool;
    // Pairs of requested count and count used: below one becomes 1, 7 stays 7, and anything above
    // kMaxThreadCount, INT_MAX included, becomes the cap.
    for (const auto& [typed, used] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{7, 7},
             std::pair{100'000, TaskPool::kMaxThreadCount}, std::pair{INT_MAX, TaskPool::kMaxThreadCount}}) {
        pool.Create(typed);
        EXPECT_EQ(pool.ThreadCount(), used) << typed;
    }
}

// With all three places taken, a fourth Submit waits for the oldest task ("first"), even though b
// and c end after about 5ms.
TEST(TaskPool, FullPoolWaitsForTheOldestTaskEvenWhenOthersHaveEnded)
{
    Journal journal;
    Gate first;
    TaskPool pool;
    pool.Create(3);
    ASSERT_TRUE(pool.Submit(first.Task(journal, "first")));
    ASSERT_TRUE(pool.Submit(Quick(journal, "b")));
    ASSERT_TRUE(pool.Submit(Quick(journal, "c")));
    // The window's events go on while Submit waits: this opens the gate a while later.
    QTimer::singleShot(100ms, [&] { first.open = true; });
    // This Submit blocks until "first" ends, which the timer allows after 100ms.
    ASSERT_TRUE(pool.Submit(Quick(journal, "d")));
    const auto entries = journal.Entries();
    const auto firstEnd = std::find(entries.begin(), entries.end(), "first end");
    const auto dStart = std::find(entries.begin(), entries.end(), "d start");
    ASSERT_NE(firstEnd, entries.end());
    // "d start" may not be logged yet because d runs on a pool thread; if it is logged, it must
    // come after "first end".
    EXPECT_TRUE(dStart == entries.end() || firstEnd < dStart);
    EXPECT_TRUE(pool.WaitUntilIdle());
}

TEST(TaskPool, NothingStartsWhileHeldOrStopped)
{
    Journal journal;
    TaskPool pool;
    pool.Create(2);
    // A paused pool refuses Submit, a stopped one too, and Resume reopens either.
    pool.Pause();
    EXPECT_FALSE(pool.Submit(Quick(journal, "held")));
    pool.Stop();
    EXPECT_FALSE(pool.Submit(Quick(journal, "stopped")));
    pool.Resume(); // a stopped pool opens again
    EXPECT_TRUE(pool.Submit(Quick(journal, "resumed")));
    EXPECT_TRUE(pool.WaitUntilIdle());
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"resumed start", "resumed end"}));
}

TEST(TaskPool, TellsARefusalFromAThreadTheSystemDidNotGive)
{
    Journal journal;
    bool systemGives = true;
    // The thread factory is injected: returning nullopt stands for the system refusing a thread.
    TaskPool pool([&systemGives](std::function<void()> body) -> std::optional<std::thread> {
        if (!systemGives)
            return std::nullopt;
        return std::thread(std::move(body));
    });
    pool.Create(2);
    EXPECT_EQ(pool.TrySubmit(Quick(journal, "a")), Submission::Started);
    systemGives = false;
    // NoThread is told apart from Refused, which a paused pool gives.
    EXPECT_EQ(pool.TrySubmit(Quick(journal, "lost")), Submission::NoThread);
    pool.Pause();
    EXPECT_EQ(pool.TrySubmit(Quick(journal, "held")), Submission::Refused);
    pool.Resume();
    systemGives = true;
    // The lost routine took a place, as an abandoned task does, and the pool goes on.
    EXPECT_EQ(pool.TrySubmit(Quick(journal, "b")), Submission::Started);
    EXPECT_TRUE(pool.WaitUntilIdle());
    const auto entries = journal.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "a end"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "b end"), 1);
    // The routine that found no thread never ran.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "lost start"), 0);
}

TEST(TaskPool, HoldsAddUpPerTask)
{
    Journal journal;
    Gate gate;
    TaskPool pool;
    pool.Create(3);
    ASSERT_TRUE(pool.Submit(gate.Task(journal, "twice")));
    // Two pauses while the gate task runs hold it twice. One Resume lifts one hold: the pool is no
    // longer halted and new tasks start, but "twice" stays frozen until the second Resume.
    pool.Pause();
    pool.Pause();
    gate.open = true;
    pool.Resume();
    EXPECT_FALSE(pool.IsHalted());
    ASSERT_TRUE(pool.Submit(Quick(journal, "new")));
    // The new task runs; the one held twice stays frozen.
    QEventLoop loop;
    QTimer::singleShot(100ms, &loop, &QEventLoop::quit);
    loop.exec();
    auto entries = journal.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "new end"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "twice end"), entries.end());
    pool.Resume();
    EXPECT_TRUE(pool.WaitUntilIdle());
    entries = journal.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "twice end"), entries.end());
}

TEST(TaskPool, CreateAbandonsWhatAnEarlierRunLeft)
{
    Journal journal;
    Gate never;
    TaskPool pool;
    pool.Create(2);
    ASSERT_TRUE(pool.Submit(never.Task(journal, "old")));
    // A second Create while "old" still waits abandons it: its Delay returns false and it logs
    // "abandoned".
    pool.Create(2);
    EXPECT_TRUE(pool.Submit(Quick(journal, "new")));
    EXPECT_TRUE(pool.WaitUntilIdle());
    // Gives the abandoned task's thread time to log "old abandoned", which the test checks below.
    QEventLoop loop;
    QTimer::singleShot(50ms, &loop, &QEventLoop::quit);
    loop.exec();
    const auto entries = journal.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "old abandoned"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "old end"), entries.end());
}

TEST(TaskPool, StopDuringASubmitWaitEndsItWithoutStarting)
{
    Journal journal;
    Gate never;
    TaskPool pool;
    pool.Create(1);
    ASSERT_TRUE(pool.Submit(never.Task(journal, "old")));
    // Stops the pool while the next Submit waits for the only place, which the never-opened gate
    // keeps.
    QTimer::singleShot(50ms, [&pool] { pool.Stop(); });
    const auto start = Clock::now();
    EXPECT_FALSE(pool.Submit(Quick(journal, "waiting")));
    EXPECT_LT(Clock::now() - start, 10s); // against a hang: the old task never ends
    const auto entries = journal.Entries();
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "waiting start"), entries.end());
}

TEST(TaskPool, AbandonedTaskWritesNothingMore)
{
    std::atomic<int> writes{0};
    std::latch started(1);
    TaskPool pool;
    pool.Create(1);
    // Writes in a tight loop until Write returns false.
    ASSERT_TRUE(pool.Submit([&](TaskControl& control) {
        started.count_down();
        while (control.Write([&] { ++writes; }))
            std::this_thread::yield();
    }));
    // The latch makes sure the task is running before Stop.
    started.wait();
    pool.Stop();
    // After Stop returns, the count must stay frozen: no further write completes.
    const int afterStop = writes.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(writes.load(), afterStop);
}

TEST(TaskPool, DestructionEndsHeldAndRunningTasks)
{
    Journal journal;
    Gate never;
    const auto start = Clock::now();
    {
        TaskPool pool;
        pool.Create(4);
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(pool.Submit(never.Task(journal, name)));
        // The pause holds all three tasks, and leaving the scope destroys the pool with them held.
        pool.Pause();
    }
    EXPECT_LT(Clock::now() - start, 10s); // against a hang: the tasks never end by themselves
    // Six entries: three "start" and three "abandoned".
    EXPECT_EQ(journal.Entries().size(), 6u); // each started and was abandoned
}

} // namespace
} // namespace pellorin::tasks
