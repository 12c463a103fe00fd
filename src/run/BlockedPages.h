#pragma once

#include "run/RunPlan.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace pellorin::run {

// What the tasks of a run tell it about the engine's verification page, for its back-offs.
// Rounds count the back-offs the run has begun: an attempt is submitted in the round that
// stands at its submission, so a verification page of an attempt sent before the latest
// back-off began needs no back-off of its own. Any thread.
class BlockedPages {
public:
    // The attempt of row (1-based) submitted in round got the verification page.
    void Blocked(int row, unsigned round);
    // An attempt submitted in round got a page the engine served as usual.
    void Served(unsigned round);

    struct Taken {
        std::vector<int> rows; // in the order they were told
        bool fresh = false;    // one of them was submitted in the current round
    };
    // The rows told blocked since the last take.
    Taken Take(unsigned currentRound);
    // Whether rows were told blocked since the last take.
    bool Any() const;
    // Whether an attempt submitted in round got a page served as usual.
    bool ServedIn(unsigned round) const;

private:
    struct Row {
        int row;
        unsigned round;
    };
    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    std::vector<unsigned> m_servedRounds; // ascending, each once
};

// The lengths of a run's back-offs: the first, doubled at each further one up to the longest,
// and the first again after a page served as usual.
class BackOffTimes {
public:
    explicit BackOffTimes(BlockedBackOff settings)
        : m_settings(settings)
        , m_next(settings.first)
    {
    }

    // The length of the back-off that begins now.
    std::chrono::milliseconds Next();
    // A page was served as usual since the last back-off: the next is the first again.
    void Reset() { m_next = m_settings.first; }

private:
    BlockedBackOff m_settings;
    std::chrono::milliseconds m_next;
};

} // namespace pellorin::run
