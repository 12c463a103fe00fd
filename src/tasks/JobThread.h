#pragma once

#include "tasks/CancelToken.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pellorin::tasks {

// Runs one job at a time on a thread of its own. The job tells its news through Post: each
// posted call runs later on the thread this object lives on (the window thread), in the
// order posted, and only while the job has not been abandoned. The job's requests pass the
// cancel token it is given, so that abandoning it ends a request under way at once.
class JobThread : public QObject {
    Q_OBJECT

public:
    using Post = std::function<void(std::function<void()> call)>;
    using Job = std::function<void(CancelToken& cancel, const Post& post)>;

    explicit JobThread(QObject* parent = nullptr);
    // Abandons the job under way.
    ~JobThread() override;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Abandons an earlier job, then starts this one.
    void Start(Job job);
    // Cancels the job's requests and waits until its thread has ended; none of its news is
    // delivered afterwards. Does nothing without a job.
    void Abandon();
    // A job was started and neither abandoned nor through with its news.
    bool IsBusy() const { return m_busy; }

Q_SIGNALS:
    // The job's thread has ended and all of its news was delivered.
    void Ended();

private:
    Q_INVOKABLE void DeliverNews();
    void PostFromJob(std::function<void()> call);

    std::mutex m_mutex; // guards m_news, which the job's thread fills, and orders each post before its delivery
    std::deque<std::function<void()>> m_news;
    std::thread m_thread;
    std::unique_ptr<CancelToken> m_cancel; // one per job: a token stays cancelled
    bool m_busy = false;
    bool m_delivering = false; // a posted call may run a nested event loop (a message box)
};

} // namespace pellorin::tasks
