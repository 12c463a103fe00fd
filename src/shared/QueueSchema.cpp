#include "shared/QueueSchema.h"

#include "postgres/PgConnection.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace pellorin::shared {
namespace {

// Each step takes the tables from the version before it to its own; steps are never changed once
// shipped, only added. Texts are bytea, the program's GBK bytes as they are.
constexpr const char* kSteps[] = {
    // 1: runs, their jobs (one per keyword) and the workers' heartbeats. A job: 0 waiting, 1 held,
    // 2 done, 3 failed, 4 cancelled. Jobs are claimed in the order of their place in their run, so
    // that runs share the workers: a small run submitted after a big one starts at once. The
    // partial indexes hold only the jobs still to do and the jobs held, so they stay small however
    // many jobs are done; HOT updates keep the table from bloating with the state changes.
    R"sql(
CREATE TABLE queue_runs(
    id bigserial PRIMARY KEY,
    submitted timestamptz NOT NULL DEFAULT now(),
    multi_site boolean NOT NULL,
    sites bytea NOT NULL,
    landing boolean NOT NULL,
    keywords integer NOT NULL,
    cancelled timestamptz);
CREATE TABLE queue_jobs(
    id bigserial PRIMARY KEY,
    run_id bigint NOT NULL REFERENCES queue_runs(id) ON DELETE CASCADE,
    position integer NOT NULL,
    keyword bytea NOT NULL,
    state smallint NOT NULL DEFAULT 0,
    attempts integer NOT NULL DEFAULT 0,
    run_after timestamptz NOT NULL DEFAULT now(),
    worker text,
    lease_until timestamptz,
    finished timestamptz,
    page text,
    reason text,
    ranks bytea,
    landing bytea,
    ai_cited text,
    UNIQUE(run_id, position)) WITH (fillfactor = 80);
CREATE INDEX queue_jobs_waiting ON queue_jobs(position, id) WHERE state = 0;
CREATE INDEX queue_jobs_held ON queue_jobs(lease_until) WHERE state = 1;
CREATE TABLE queue_workers(
    name text PRIMARY KEY,
    seen timestamptz NOT NULL,
    lease_until timestamptz NOT NULL);
)sql",
    // 2: a run is a check of the shared history (history_checks, of the history's own tables), whose
    // rows its jobs write; a run's followers read its jobs done since a time from an index.
    R"sql(
ALTER TABLE queue_runs ADD COLUMN check_id bigint;
CREATE INDEX queue_jobs_finished ON queue_jobs(run_id, finished) WHERE finished IS NOT NULL;
)sql",
};

static_assert(std::size(kSteps) == kQueueVersion);

// Any number: the advisory lock that serialises upgrades of this program's tables.
constexpr const char* kUpgradeLock = "SELECT pg_advisory_xact_lock(4711012)";

} // namespace

void MigrateQueue(postgres::PgConnection& connection, int toVersion)
{
    postgres::PgTransaction transaction(connection);
    connection.Execute(kUpgradeLock);
    connection.Execute("CREATE TABLE IF NOT EXISTS pellorin_versions(part text PRIMARY KEY, version integer NOT NULL)");
    const postgres::PgResult current = connection.Execute("SELECT version FROM pellorin_versions WHERE part = 'queue'");
    const int from = current.Rows() == 0 ? 0 : static_cast<int>(current.Int(0, 0));
    if (from > kQueueVersion)
        throw postgres::PgError(postgres::PgError::Kind::Statement,
            "the shared database was written by a newer version of the program (queue version " +
                std::to_string(from) + ")");
    toVersion = std::clamp(toVersion, 1, kQueueVersion);
    for (int version = from + 1; version <= toVersion; ++version)
        connection.Execute(kSteps[version - 1]);
    if (from < toVersion)
        connection.Execute("INSERT INTO pellorin_versions(part, version) VALUES ('queue', $1) "
                           "ON CONFLICT (part) DO UPDATE SET version = EXCLUDED.version",
            {toVersion});
    transaction.Commit();
}

} // namespace pellorin::shared
