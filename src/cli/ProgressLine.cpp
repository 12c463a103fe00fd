/*
 * Formats the text progress line: a 24-cell bar, the done and total counts, the ranked and blocked
 * counts, the elapsed time, and optional parts for proxies, a smart wait and a verification
 * back-off.
 */
#include "cli/ProgressLine.h"

#include <algorithm>

namespace pellorin::cli {

namespace {

constexpr int kBarWidth = 24;

std::string TwoDigits(long long value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// m:ss, or h:mm:ss from an hour on.
std::string ElapsedText(std::chrono::seconds elapsed)
{
    // Negative durations count as 0; 75 s gives "1:15", and 3725 s gives "1:02:05".
    const long long seconds = std::max<long long>(0, elapsed.count());
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    if (hours > 0)
        return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
    return std::to_string(minutes) + ":" + TwoDigits(seconds % 60);
}

} // namespace

std::string FormatProgressLine(const RunProgress& progress, std::chrono::seconds elapsed)
{
    const int total = std::max(progress.total, 0);
    // done is clamped to [0, total], so the bar never overflows; done 12 of 40 fills 12*24/40 = 7
    // cells, and a total of 0 gives an empty bar.
    const int done = std::clamp(progress.done, 0, total);
    // The product is taken in long long so that done * 24 cannot overflow int.
    const int filled = total == 0 ? 0 : static_cast<int>(static_cast<long long>(done) * kBarWidth / total);

    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    line += "]  " + std::to_string(done) + "/" + std::to_string(total);
    line += "  ranked " + std::to_string(progress.ranked);
    line += "  blocked " + std::to_string(progress.blocked);
    line += "  " + ElapsedText(elapsed);
    // Runs without proxies (0) leave out the proxy part.
    if (progress.proxies > 0)
        line += "  proxies " + std::to_string(progress.usableProxies) + "/" + std::to_string(progress.proxies);
    if (progress.smartWaiting)
        line += "  smart wait " + std::to_string(progress.smartWaitMinutes) + " min";
    if (progress.backingOff)
        line += "  verification: backing off " + ElapsedText(progress.backOffLeft);
    return line;
}

} // namespace pellorin::cli
