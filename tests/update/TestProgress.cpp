// The percentage label and the progress bar of the update window.
#include "update/Progress.h"

#include <gtest/gtest.h>

namespace pellorin::update {
namespace {

TEST(Progress, LabelShowsWholePercentRoundedDownAndTheBarRoundsToTwoDecimalsFirst)
{
    const struct {
        std::int64_t done, total;
        const char* text;
        int position;
    } cases[] = {
        {0, 0, "", 0}, // total not yet known
        {500, -1, "", 0},
        {0, 1000, "0% ", 0},
        {42, 100, "42% ", 42},
        {425, 1000, "42% ", 42},        // 42.5
        {99'996, 100'000, "99% ", 100}, // 99.996
        {99'994, 100'000, "99% ", 99},  // 99.994
        {2, 3, "66% ", 66},             // 66.67
        {100, 100, "100% ", 100},
        {150, 100, "100% ", 100}, // more than announced
        {5'000'000'000LL, 10'000'000'000LL, "50% ", 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentText(c.done, c.total), c.text) << c.done << "/" << c.total;
        EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << "/" << c.total;
    }
}

} // namespace
} // namespace pellorin::update
