/*
 * Checks that LeadingNumber reads only the decimal digits at the very start of a text and clamps
 * the value to the cap. A leading blank, sign or letter gives 0, and digit runs far too long for
 * long long still give the cap.
 */
#include "text/Numbers.h"

#include <gtest/gtest.h>

namespace pellorin::text {
namespace {

TEST(LeadingNumber, ReadsTheDigitsInFrontUpToTheCap)
{
    const struct {
        std::string_view text;
        long long cap;
        long long value;
    } cases[] = {
        {"300", 1000, 300}, {"12ab", 1000, 12}, {"007", 1000, 7}, {"", 1000, 0}, {"x1", 1000, 0}, {" 5", 1000, 0},
        {"-5", 1000, 0}, {"1000", 1000, 1000}, {"1001", 1000, 1000},
        {"99999999999999999999999999999", 1'000'000'000'000LL, 1'000'000'000'000LL}, // no overflow on the way
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingNumber(c.text, c.cap), c.value) << c.text;
}

} // namespace
} // namespace pellorin::text
