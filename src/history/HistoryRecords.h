#pragma once

#include "text/GbkText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellorin::history {

using text::Text;

// Times in the history are UTC seconds since 1970.
using UtcSeconds = std::int64_t;
using CheckId = std::int64_t;

enum class CheckMode : std::uint8_t { SingleSite, MultiSite };

// How a check ended. Unfinished: still under way, or its program ended before the check did (it
// was killed, or the machine went down): its rows that were written are kept all the same.
enum class CheckEnd : std::uint8_t { Unfinished, Finished, Stopped };

// One run: when, how, for which sites (in their order) and with which settings.
struct Check {
    CheckId id = 0; // given by the store
    UtcSeconds started = 0;
    std::optional<UtcSeconds> ended;
    CheckEnd end = CheckEnd::Unfinished;
    CheckMode mode = CheckMode::SingleSite;
    Text searchBase;
    std::vector<Text> sites;
    Text settings;        // the run's settings, as the front wrote them down
    long long results = 0; // rows kept (listings only)
};

// One row of a check for one site: its rank cell ("8", "-"), landing page and page status word
// ("ok", "none", "blocked", "failed", "unrecognised").
struct Result {
    Text keyword;
    Text site;
    Text rank;
    Text landingPage;
    std::string page;
    UtcSeconds finished = 0; // when the row was done
};

// A keyword's row in one check.
struct SeriesPoint {
    CheckId check = 0;
    UtcSeconds time = 0; // when the row was done
    Text rank;
    Text landingPage;
    std::string page;
};

// A keyword's rows, oldest check first.
struct KeywordSeries {
    Text keyword;
    std::vector<SeriesPoint> points;
};

// The rank cell of a site and keyword in the most recent earlier check whose row had the engine's
// answer (IsAnswered).
struct PreviousRank {
    Text rank;
    UtcSeconds time = 0;
    CheckId check = 0;
};

// Whether a row's page status word is the engine's answer: a result page ("ok") or its page
// that says it found nothing ("none"). Only then does the rank cell say where the site stood; a
// blocked, failed or unrecognised page leaves a "-" that says nothing, and a change is never
// measured against it.
bool IsAnswered(std::string_view pageWord);

// The key a site is known by: its ASCII letters in lower case, as the rank rule compares them
// (Example.COM and example.com are one site).
Text SiteKey(std::string_view site);

// The number of a rank cell that holds one ("8" → 8); none for "-" or any other text.
std::optional<int> RankNumber(std::string_view rankCell);

// previous minus current when both rank cells are numbers (8 then 5 gives 3: the site moved up).
std::optional<int> RankChange(std::string_view previous, std::string_view current);

} // namespace pellorin::history
