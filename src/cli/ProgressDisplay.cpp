#include "cli/ProgressDisplay.h"

#include "files/WriteAll.h"

#include <string_view>

namespace pellorin::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{250};
// Back to the start of the line, and clear what a longer earlier line left.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kClearToEnd = "\x1b[K";

} // namespace

ProgressDisplay::ProgressDisplay(int fd, bool enabled, std::function<RunProgress()> progress)
    : m_fd(fd)
    , m_enabled(enabled)
    , m_progress(std::move(progress))
{
    m_elapsed.start();
    if (!m_enabled)
        return;
    m_timer.setInterval(kRedrawEvery);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Draw(); });
    m_timer.start(); // the first line once the keywords are in
}

ProgressDisplay::~ProgressDisplay()
{
    Finish();
}

void ProgressDisplay::Finish()
{
    if (!m_enabled || m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    Draw();
    files::WriteAll(m_fd, "\n"); // a progress line is not worth more than a try
}

void ProgressDisplay::Draw()
{
    const auto elapsed = std::chrono::seconds(m_elapsed.elapsed() / 1000);
    std::string line(kLineStart);
    line += FormatProgressLine(m_progress(), elapsed);
    line += kClearToEnd;
    files::WriteAll(m_fd, line);
}

} // namespace pellorin::cli
