#pragma once

#include <stdexcept>
#include <string>

namespace pellorin::history {

// Why the history cannot be read or written. Every failure of a store is one of these; the
// fronts turn it into a message, and recording stops while the run goes on. A shared store that
// cannot be reached at start (Unreached) ends the command line at once instead: its user asked
// for the team's history, and a run kept out of it would be missed there.
class HistoryError : public std::runtime_error {
public:
    enum class Kind {
        Unreadable, // the file or its folder cannot be opened, read or written
        Corrupt,    // not a history file, or a damaged one
        Newer,      // written by a newer version of the program: left as it is
        Full,       // the disk (or the file's size limit) is full
        Busy,       // another program held the file longer than the busy time-out
        Unreached,  // a shared store's address is wrong, its server cannot be reached, or it refused the login
        Other,
    };

    HistoryError(Kind kind, std::string message)
        : std::runtime_error(std::move(message))
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace pellorin::history
