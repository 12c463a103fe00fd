#pragma once

#include <chrono>
#include <string>

namespace pellorin::cli {

// Where a run stands, for the progress line.
struct RunProgress {
    int done = 0;   // rows whose query has ended
    int total = 0;  // rows of the run
    int ranked = 0; // rows where a site ranks
    bool smartWaiting = false;
    long long smartWaitMinutes = 0;
    int blocked = 0; // rows whose page was the engine's verification page
    int proxies = 0;       // proxies of the run; 0: direct
    int usableProxies = 0; // of them, those not resting
    bool backingOff = false; // the engine asked for verification: the run holds off
    std::chrono::seconds backOffLeft{0};
};

// One line, without a line break: "[########----------------]  12/40  ranked 7  blocked 0  0:12", and
// "  smart wait 3 min" while the run makes one; "  verification: backing off 4:59" (time left) while it
// backs off; "  proxies 3/4" (usable of all) in a run with proxies. Plain ASCII, so that every terminal shows it.
std::string FormatProgressLine(const RunProgress& progress, std::chrono::seconds elapsed);

} // namespace pellorin::cli
