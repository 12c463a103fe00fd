#include "update/JobThread.h"

#include <QMetaObject>
#include <QPointer>

namespace pellorin::update {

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
    m_cancel = std::make_unique<web::CancelToken>();
    m_busy = true;
    web::CancelToken* cancel = m_cancel.get();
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
    {
        std::lock_guard lock(m_mutex);
        m_news.push_back(std::move(call));
    }
    // By name: no call object of Qt's is left for this thread to free after the window
    // thread has run it. Abandon() joins this thread before the object can go.
    QMetaObject::invokeMethod(this, "DeliverNews", Qt::QueuedConnection);
}

void JobThread::DeliverNews()
{
    if (m_delivering)
        return; // the outer delivery goes on with the rest when the nested loop ends
    m_delivering = true;
    const QPointer<JobThread> self(this); // a call may end the owner of this object
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_news.empty())
                break;
            call = std::move(m_news.front());
            m_news.pop_front();
        }
        call();
        if (!self)
            return;
    }
    m_delivering = false;
}

} // namespace pellorin::update
