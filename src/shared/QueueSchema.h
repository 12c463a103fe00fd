#pragma once

namespace pellorin::postgres {
class PgConnection;
}

namespace pellorin::shared {

// The version of the shared database's queue tables this program writes.
inline constexpr int kQueueVersion = 2;

// Makes or upgrades the queue's tables, under an advisory lock so that workers starting at once
// upgrade once; throws a PgError when the database was written by a newer program (Statement).
// toVersion: the version to stop at (tests make tables of an older version with it).
void MigrateQueue(postgres::PgConnection& connection, int toVersion = kQueueVersion);

} // namespace pellorin::shared
