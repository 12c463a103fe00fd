/*
 * Checks that FormatProgressLine turns run counts, flags and elapsed time into one status line: a
 * 24-cell bar, done of total, ranked and blocked counts, the clock, and optional wait or back-off
 * notes.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace pellorin::cli {
namespace {

using std::chrono::seconds;

TEST(ProgressLine, ShowsDoneTotalRankedBlockedAndElapsed)
{
    // Each row traces the arithmetic: 12 of 40 fills 12*24/40 = 7.2, cut to 7 cells, and 1 of 3
    // fills 8. A done count of 5 over 3 is held at 3/3. 72 s prints 1:12 and 3661 s prints
    // 1:01:01. The 299 s back-off prints 4:59.
    const struct {
        RunProgress progress;
        seconds elapsed;
        std::string line;
    } cases[] = {
        {{0, 0, 0}, seconds(0), "[------------------------]  0/0  ranked 0  blocked 0  0:00"},
        {{0, 40, 0}, seconds(5), "[------------------------]  0/40  ranked 0  blocked 0  0:05"},
        {{12, 40, 7, false, 0, 4}, seconds(72), "[#######-----------------]  12/40  ranked 7  blocked 4  1:12"},
        {{40, 40, 39}, seconds(3600 + 61), "[########################]  40/40  ranked 39  blocked 0  1:01:01"},
        {{3, 3, 0, true, 3}, seconds(9), "[########################]  3/3  ranked 0  blocked 0  0:09  smart wait 3 min"},
        {{5, 3, 0}, seconds(1), "[########################]  3/3  ranked 0  blocked 0  0:01"}, // never beyond the total
        {{1, 3, 0, false, 0, 1, 0, 0, true, seconds(299)}, seconds(2),
            "[########----------------]  1/3  ranked 0  blocked 1  0:02  verification: backing off 4:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgressLine(c.progress, c.elapsed), c.line);
}

} // namespace
} // namespace pellorin::cli
