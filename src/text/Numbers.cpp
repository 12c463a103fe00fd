#include "text/Numbers.h"

#include <algorithm>

namespace pellorin::text {

long long LeadingNumber(std::string_view text, long long cap)
{
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capped at every digit, so that a long run of digits never overflows.
        value = std::min(value * 10 + (c - '0'), cap);
    }
    return value;
}

} // namespace pellorin::text
