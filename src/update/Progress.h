#pragma once

#include <cstdint>
#include <string>

namespace pellorin::update {

// The percentage beside the progress bar: whole percent, rounded down, then "% " ("42% ");
// empty while the total is unknown (0 or less).
std::string PercentText(std::int64_t doneBytes, std::int64_t totalBytes);

// The progress bar's position: the percentage rounded to two decimals, its fraction then
// dropped (99.996 gives 100, 42.5 gives 42), kept within 0 to 100; 0 while the total is
// unknown.
int ProgressPosition(std::int64_t doneBytes, std::int64_t totalBytes);

} // namespace pellorin::update
