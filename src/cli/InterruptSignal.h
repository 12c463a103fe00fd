#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pellorin::cli {

// Turns Ctrl-C (SIGINT), SIGTERM (a service manager's stop, kill) and SIGHUP (the terminal
// gone) into a call of onInterrupt on the main thread, from its event loop: the handler only
// writes a byte into a pipe that the loop watches, so no work happens inside the signal
// handler. A second signal of the same kind ends the program at once, as if this were not
// installed. One at a time; the destructor puts the previous handling back.
class InterruptSignal {
public:
    explicit InterruptSignal(std::function<void()> onInterrupt);
    ~InterruptSignal();
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;

    // Whether one of the signals has arrived, even if the event loop has not run since.
    static bool Received() { return ReceivedSignal() != 0; }
    // The first of them that arrived; 0: none.
    static int ReceivedSignal();

private:
    void OnReadable();

    std::function<void()> m_onInterrupt;
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pellorin::cli
