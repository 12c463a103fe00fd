#pragma once

#include <filesystem>
#include <string>

namespace pellorin::shared {

struct ImportCounts {
    long long checks = 0;  // checks copied now
    long long results = 0; // their results
    long long already = 0; // checks copied by an earlier import, left as they are
};

// Copies the checks of a SQLite history file, with their sites, settings, times and results,
// into the shared store at url, each check in one transaction. A check is known by a key of the
// file's check (its id, times, sites and settings), so that importing the same file again (or a
// copy of it) adds nothing. Throws a HistoryError: of the file (or Unreadable when it does not
// exist), or of the shared store (Unreached when url is no shared store's address).
ImportCounts ImportHistoryFile(const std::filesystem::path& file, const std::string& url);

} // namespace pellorin::shared
