/*
 * Lowers ASCII letters in a copy of a text, and compares two texts ignoring ASCII case; texts of
 * unequal length never compare equal.
 */
#include "text/AsciiCase.h"

#include <algorithm>

namespace pellorin::text {

Text AsciiLowered(std::string_view text)
{
    Text lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

bool EqualsAsciiCaseless(std::string_view a, std::string_view b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace pellorin::text
