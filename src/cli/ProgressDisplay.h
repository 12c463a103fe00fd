#pragma once

#include "cli/ProgressLine.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace pellorin::cli {

// Redraws the progress line on a terminal a few times a second while the run's waits turn
// the event loop, and once more, with a line break, at Finish(). Shows nothing when not
// enabled.
class ProgressDisplay {
public:
    ProgressDisplay(int fd, bool enabled, std::function<RunProgress()> progress);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Finish();

private:
    void Draw();

    const int m_fd;
    const bool m_enabled;
    std::function<RunProgress()> m_progress;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    bool m_finished = false;
};

} // namespace pellorin::cli
