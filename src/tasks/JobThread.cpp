#include "tasks/JobThread.h"

#include <QMetaObject>
#include <QPointer>

namespace pellorin::tasks {

JobThread::JobThread(QObject* parent)
    : QObject(parent)
{
}

JobThread::~JobThread()
{
    Abandon();
}

void JobThread::Start(Job job)
{
    Abandon();
    m_cancel = std::make_unique<CancelToken>();
    m_busy = true;
    CancelToken* cancel = m_cancel.get();
    m_thread = std::thread([this, job = std::move(job), cancel] {
        const Post post = [this](std::function<void()> call) { PostFromJob(std::move(call)); };
        try {
            job(*cancel, post);
        } catch (...) {
            // A job that fails has simply ended; what it posted still arrives.
        }
        PostFromJob([this] {
            m_busy = false;
            Q_EMIT Ended();
        });
    });
}

void JobThread::Abandon()
{
    if (!m_thread.joinable())
        return;
    m_cancel->Cancel();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_news.clear();
    m_busy = false;
}

void JobThread::PostFromJob(std::function<void()> call)
{
    // The post happens under the lock that DeliverNews takes, so that the window thread's
    // use and deletion of Qt's event come after this thread made it. By name: no call object
    // of Qt's is left for this thread to free. Abandon() joins this thread before the object
    // can go.
    std::lock_guard lock(m_mutex);
    m_news.push_back(std::move(call));
    QMetaObject::invokeMethod(this, "DeliverNews", Qt::QueuedConnection);
}

void JobThread::DeliverNews()
{
    std::unique_lock lock(m_mutex); // also when nothing is delivered: see PostFromJob
    if (m_delivering)
        return; // a call runs a nested event loop: the outer delivery goes on when it returns
    m_delivering = true;
    const QPointer<JobThread> self(this); // a call may end the owner of this object
    while (!m_news.empty()) {
        std::function<void()> call = std::move(m_news.front());
        m_news.pop_front();
        lock.unlock();
        call();
        if (!self)
            return;
        lock.lock();
    }
    m_delivering = false;
}

} // namespace pellorin::tasks
