/*
 * Hands signals to the Qt event loop through a self-pipe. The constructor makes a non-blocking
 * pipe, puts its write end in a global that the handler reads, watches the read end with a
 * QSocketNotifier, and installs OnSignal for SIGINT, SIGTERM and SIGHUP. OnSignal records the
 * first signal and writes one byte; OnReadable, run by the loop, drains the pipe and calls the
 * callback. The handler state is global, so only one instance should exist at a time.
 */
#include "cli/InterruptSignal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace pellorin::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kSignals);

// sig_atomic_t lets the handler's write and ordinary reads elsewhere be well defined.
volatile std::sig_atomic_t g_received = 0; // the first signal that arrived
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[kSignalCount] { };
bool g_installed[kSignalCount] { };

void OnSignal(int signal)
{
    // write may change errno under the interrupted code, so it is restored before returning.
    const int savedErrno = errno;
    if (g_received == 0)
        g_received = signal;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // The pipe is non-blocking, so a full pipe makes write fail instead of blocking inside the
        // handler.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1); // a full pipe already wakes the loop
    }
    errno = savedErrno;
}

} // namespace

// The handler loads g_writeFd, and only lock-free atomics may be used from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the pipe's descriptor");

InterruptSignal::InterruptSignal(std::function<void()> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // Ctrl-C then simply ends the program
    m_readFd = fds[0];
    // The write end is published before any handler is installed, so a signal arriving right after
    // installation finds it.
    g_writeFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });

    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Once only: a second signal of the kind meets the default handling and ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t k = 0; k < kSignalCount; ++k)
        g_installed[k] = ::sigaction(kSignals[k], &action, &g_previous[k]) == 0;
}

InterruptSignal::~InterruptSignal()
{
    // Handlers are restored before the pipe closes, so no later signal writes into a closed or
    // reused descriptor.
    for (std::size_t k = 0; k < kSignalCount; ++k) {
        if (g_installed[k])
            ::sigaction(kSignals[k], &g_previous[k], nullptr);
        g_installed[k] = false;
    }
    m_notifier.reset();
    const int writeFd = g_writeFd.exchange(-1);
    if (writeFd >= 0)
        ::close(writeFd);
    if (m_readFd >= 0)
        ::close(m_readFd);
}

int InterruptSignal::ReceivedSignal()
{
    return g_received;
}

void InterruptSignal::OnReadable()
{
    char bytes[16];
    // Draining every pending byte turns several signals into one callback and stops the notifier
    // firing again for old bytes.
    while (::read(m_readFd, bytes, sizeof bytes) > 0) { }
    if (m_onInterrupt)
        m_onInterrupt();
}

} // namespace pellorin::cli
