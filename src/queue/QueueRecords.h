#pragma once

#include "text/GbkText.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellorin::queue {

using text::Text;
using RunId = std::int64_t;
using JobId = std::int64_t;

// What a submitted run asks for each of its keywords.
struct RunRequest {
    bool multiSite = false;
    std::vector<Text> sites; // one for a single-site run; never empty, none holding a line break
    bool landingPages = true;
    friend bool operator==(const RunRequest&, const RunRequest&) = default;
};

// A keyword a worker holds, with what its run asks.
struct ClaimedJob {
    JobId id = 0;
    RunId run = 0;
    int position = 0; // the keyword's place in its run, from 1
    Text keyword;
    int attempt = 0; // this claim's attempt, from 1
    RunRequest request;
};

// What a keyword came to: the page status word ("ok", "none", "blocked", "failed",
// "unrecognised"), why a request failed, a rank cell per site, the landing page of a single-site
// run, and whether the engine's AI answer cited each site (empty when the page had none).
struct JobOutcome {
    std::string page;
    std::string reason;
    std::vector<Text> ranks;
    Text landing;
    std::vector<bool> aiCited;
    friend bool operator==(const JobOutcome&, const JobOutcome&) = default;
};

// A job as it stands, for a run's report.
struct JobState {
    enum class State { Waiting, Held, Done, Failed, Cancelled };
    int position = 0;
    Text keyword;
    State state = State::Waiting;
    int attempts = 0;
    std::optional<JobOutcome> outcome; // done or failed
};

// A job that is done or failed for good, and when (the store's clock, microseconds since 1970).
struct FinishedJob {
    int position = 0;
    JobOutcome outcome;
    std::int64_t finishedMicros = 0;
};

// A run and how far its keywords are.
struct RunSummary {
    RunId id = 0;
    std::int64_t submitted = 0; // UTC seconds, the server's clock
    RunRequest request;
    std::optional<std::int64_t> check; // the run's check in the shared history
    bool cancelled = false;
    int keywords = 0;
    int waiting = 0;
    int held = 0;
    int done = 0;
    int failed = 0;

    bool Finished() const { return cancelled || done + failed == keywords; }
};

// Why the queue cannot be used. Away: the store cannot be reached now (its server is down, the
// connection broke): the same call may well go through later. Refused: the store refused the call.
class QueueError : public std::runtime_error {
public:
    enum class Kind { Away, Refused };
    QueueError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Texts joined by line breaks, for one bytea value (sites, ranks and keywords never hold one).
std::string JoinLines(const std::vector<Text>& texts);
std::vector<Text> SplitLines(const std::string& joined);

} // namespace pellorin::queue
