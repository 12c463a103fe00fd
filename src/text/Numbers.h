#pragma once

#include <string_view>

namespace pellorin::text {

// The value of the decimal digits the text starts with, at most cap; no digit gives 0.
// A number typed into a box, or a port in an address, is read this way: "12ab" is 12.
long long LeadingNumber(std::string_view text, long long cap);

} // namespace pellorin::text
