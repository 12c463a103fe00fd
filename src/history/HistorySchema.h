#pragma once

namespace pellorin::history::sqlite {
class Connection;
}

namespace pellorin::history {

// The version of the history file this program writes (PRAGMA user_version). A file of an
// older version is brought up to it when opened; a newer one is left alone.
inline constexpr int kHistoryVersion = 3;

// Marks the file as a history file (PRAGMA application_id), so that another program's SQLite
// file is not taken for an empty history.
inline constexpr int kHistoryApplicationId = 0x4b50484e;

// Brings the file from version `from` to kHistoryVersion, inside the caller's write transaction.
void MigrateHistory(sqlite::Connection& connection, int from);

} // namespace pellorin::history
