#pragma once

namespace pellorin::postgres {
class PgConnection;
}

namespace pellorin::shared {

// The version of the history tables (history_*) this program writes, kept as part 'history' of
// pellorin_versions. Older tables are brought up to it when a store opens; newer ones are left alone.
inline constexpr int kPostgresHistoryVersion = 1;

// Makes or upgrades the history tables in one transaction, under the lock every part of the
// program upgrades its tables under; throws a HistoryError (Newer) for tables of a newer version
// and a PgError when the server fails.
void MigratePostgresHistory(postgres::PgConnection& connection);

} // namespace pellorin::shared
