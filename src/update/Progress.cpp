/*
 * Turns a byte count and its announced total into the percentage text and the progress bar's
 * position.
 */
#include "update/Progress.h"

#include <algorithm>
#include <cmath>

namespace pellorin::update {

namespace {

double Percent(std::int64_t doneBytes, std::int64_t totalBytes)
{
    // Both callers return first when the total is 0 or less, so the division never sees a zero
    // total.
    const double percent = static_cast<double>(doneBytes) / static_cast<double>(totalBytes) * 100.0;
    return std::clamp(percent, 0.0, 100.0); // a server may send more than it announced
}

} // namespace

std::string PercentText(std::int64_t doneBytes, std::int64_t totalBytes)
{
    if (totalBytes <= 0)
        return {};
    return std::to_string(static_cast<int>(std::floor(Percent(doneBytes, totalBytes)))) + "% ";
}

int ProgressPosition(std::int64_t doneBytes, std::int64_t totalBytes)
{
    if (totalBytes <= 0)
        return 0;
    // For example, 42.499 gives 4249.9, which rounds to 4250; divided by 100 that is 42.5, and
    // truncation gives 42.
    return static_cast<int>(std::trunc(std::round(Percent(doneBytes, totalBytes) * 100.0) / 100.0));
}

} // namespace pellorin::update
