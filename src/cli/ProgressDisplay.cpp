#include "cli/ProgressDisplay.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace pellorin::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{250};
// Back to the start of the line, and clear what a longer earlier line left.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kClearToEnd = "\x1b[K";

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a progress line is not worth more
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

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
    WriteAll(m_fd, "\n");
}

void ProgressDisplay::Draw()
{
    const auto elapsed = std::chrono::seconds(m_elapsed.elapsed() / 1000);
    std::string line(kLineStart);
    line += FormatProgressLine(m_progress(), elapsed);
    line += kClearToEnd;
    WriteAll(m_fd, line);
}

} // namespace pellorin::cli
