#include "tasks/TaskPool.h"

#include "tasks/EventLoopWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace pellorin::tasks {

struct TaskPool::Task {
    TaskControl control;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
    // The event dispatcher of the window thread while WaitForTaskEnd waits there (nested waits
    // count), woken when the task ends. A wake-up posts nothing: a posted call would be made by
    // this thread and freed by the window thread, ordered only by Qt's own locks, which
    // ThreadSanitizer cannot see.
    QAbstractEventDispatcher* waitingDispatcher = nullptr;
    int waiters = 0;

    void Run(const Routine& routine)
    {
        try {
            routine(control);
        } catch (...) {
            // A task that fails has simply ended; its row keeps what it had written.
        }
        std::lock_guard lock(mutex);
        ended = true;
        endedChanged.notify_all();
        if (waitingDispatcher)
            waitingDispatcher->wakeUp();
    }

    bool HasEnded()
    {
        std::lock_guard lock(mutex);
        return ended;
    }

    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

std::optional<std::thread> StartSystemThread(std::function<void()> body)
{
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error&) {
        return std::nullopt; // the system's limit of threads or memory
    }
}

TaskPool::TaskPool(ThreadStarter starter)
    : m_startThread(std::move(starter))
{
}

TaskPool::~TaskPool()
{
    Stop();
    for (const TaskPointer& task : m_abandoned)
        task->Join();
}

void TaskPool::Create(int threadCount)
{
    Stop();
    m_threads.clear();
    m_lastIndex = std::clamp(threadCount, 1, kMaxThreadCount) - 1;
    m_halted = false;
    ForgetEndedAbandoned();
}

Submission TaskPool::TrySubmit(Routine routine)
{
    if (m_halted)
        return Submission::Refused;
    while (m_threads.size() > static_cast<std::size_t>(m_lastIndex)) {
        const TaskPointer oldest = m_threads.front();
        if (oldest) {
            WaitForTaskEnd(*oldest);
            // Handlers ran during the wait: the pool may have been stopped, held or made anew.
            if (m_halted)
                return Submission::Refused;
            oldest->Join();
        }
        if (!m_threads.empty() && m_threads.front() == oldest)
            m_threads.pop_front();
    }

    JoinEnded();
    auto task = std::make_shared<Task>();
    std::optional<std::thread> thread = m_startThread([task, routine = std::move(routine)] { task->Run(routine); });
    if (!thread) {
        m_threads.push_back(nullptr); // no thread: the task is lost, as if abandoned
        return Submission::NoThread;
    }
    task->thread = std::move(*thread);
    m_threads.push_back(std::move(task));
    return Submission::Started;
}

void TaskPool::Stop()
{
    m_halted = true;
    for (TaskPointer& task : m_threads) {
        if (!task)
            continue;
        task->control.Abandon();
        m_abandoned.push_back(std::move(task));
        task = nullptr;
    }
}

void TaskPool::Pause()
{
    m_halted = true;
    for (const TaskPointer& task : m_threads) {
        if (task)
            task->control.Hold();
    }
}

void TaskPool::Resume()
{
    m_halted = false;
    for (const TaskPointer& task : m_threads) {
        if (task)
            task->control.Release();
    }
}

bool TaskPool::WaitUntilIdle()
{
    // Copied, because handlers that run during the waits may change the list.
    const std::deque<TaskPointer> tracked = m_threads;
    for (const TaskPointer& task : tracked) {
        if (!task)
            continue;
        WaitForTaskEnd(*task);
        if (m_halted)
            return false;
    }
    return true;
}

void TaskPool::WaitForTaskEnd(Task& task)
{
    if (!CanWaitInEventLoop()) {
        std::unique_lock lock(task.mutex);
        task.endedChanged.wait(lock, [&task] { return task.ended; });
        return;
    }
    {
        std::lock_guard lock(task.mutex);
        if (task.ended)
            return;
        task.waitingDispatcher = QAbstractEventDispatcher::instance();
        ++task.waiters;
    }
    for (;;) {
        // Returns after events were handled or the task's wake-up arrived; a wake-up given
        // before this call is kept until it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::lock_guard lock(task.mutex);
        if (task.ended) {
            if (--task.waiters == 0)
                task.waitingDispatcher = nullptr;
            return;
        }
    }
}

void TaskPool::JoinEnded()
{
    for (const TaskPointer& task : m_threads) {
        if (task && task->HasEnded())
            task->Join();
    }
}

void TaskPool::ForgetEndedAbandoned()
{
    std::erase_if(m_abandoned, [](const TaskPointer& task) {
        if (!task->HasEnded())
            return false;
        task->Join();
        return true;
    });
}

} // namespace pellorin::tasks
