#include "shared/PostgresHistorySchema.h"

#include "history/HistoryError.h"
#include "postgres/PgConnection.h"

#include <iterator>
#include <string>

namespace pellorin::shared {
namespace {

// Each step takes the tables from the version before it to its own; steps are never changed once
// shipped, only added. The tables follow the SQLite file's: texts are bytea (the program's GBK
// bytes as they are), times UTC seconds, a rank its number with rank_cell only when the cell is not
// that number. A result's id gives the order rows were written in, as the file's rowid does.
constexpr const char* kSteps[] = {
    // 1: checks (source_key: where an imported check came from, so that it is imported once), sites
    // known by their key (SiteKey) and shown as first written, keywords, a check's sites in order,
    // and results.
    R"sql(
CREATE TABLE history_checks(
    id bigserial PRIMARY KEY,
    started bigint NOT NULL,
    ended bigint,
    end_state smallint NOT NULL DEFAULT 0,
    mode smallint NOT NULL,
    search_base bytea NOT NULL,
    settings bytea NOT NULL,
    result_count bigint NOT NULL DEFAULT 0,
    source_key text UNIQUE);
CREATE TABLE history_sites(id bigserial PRIMARY KEY, domain bytea NOT NULL, site_key bytea NOT NULL UNIQUE);
CREATE TABLE history_keywords(id bigserial PRIMARY KEY, keyword bytea NOT NULL UNIQUE);
CREATE TABLE history_check_sites(
    check_id bigint NOT NULL REFERENCES history_checks(id) ON DELETE CASCADE,
    position integer NOT NULL,
    site_id bigint NOT NULL REFERENCES history_sites(id),
    PRIMARY KEY(check_id, position));
CREATE INDEX history_check_sites_by_site ON history_check_sites(site_id, check_id);
CREATE TABLE history_results(
    id bigserial PRIMARY KEY,
    check_id bigint NOT NULL REFERENCES history_checks(id) ON DELETE CASCADE,
    site_id bigint NOT NULL REFERENCES history_sites(id),
    keyword_id bigint NOT NULL REFERENCES history_keywords(id),
    rank integer,
    rank_cell bytea,
    landing_page bytea NOT NULL,
    page text NOT NULL,
    finished bigint NOT NULL);
CREATE INDEX history_results_by_series ON history_results(site_id, keyword_id, check_id, id);
)sql",
};

static_assert(std::size(kSteps) == kPostgresHistoryVersion);

// The advisory lock that serialises upgrades of every part's tables (the queue's too).
constexpr const char* kUpgradeLock = "SELECT pg_advisory_xact_lock(4711012)";

} // namespace

void MigratePostgresHistory(postgres::PgConnection& connection)
{
    postgres::PgTransaction transaction(connection);
    connection.Execute(kUpgradeLock);
    connection.Execute("CREATE TABLE IF NOT EXISTS pellorin_versions(part text PRIMARY KEY, version integer NOT NULL)");
    const postgres::PgResult current = connection.Execute("SELECT version FROM pellorin_versions WHERE part = 'history'");
    const int from = current.Rows() == 0 ? 0 : static_cast<int>(current.Int(0, 0));
    if (from > kPostgresHistoryVersion)
        throw history::HistoryError(history::HistoryError::Kind::Newer,
            "written by a newer version of the program (history version " + std::to_string(from) +
                ", this program knows up to " + std::to_string(kPostgresHistoryVersion) + "); left as it is");
    if (from == kPostgresHistoryVersion)
        return; // the transaction ends with nothing changed
    for (int version = from + 1; version <= kPostgresHistoryVersion; ++version)
        connection.Execute(kSteps[version - 1]);
    connection.Execute("INSERT INTO pellorin_versions(part, version) VALUES ('history', $1) "
                       "ON CONFLICT (part) DO UPDATE SET version = EXCLUDED.version",
        {kPostgresHistoryVersion});
    transaction.Commit();
}

} // namespace pellorin::shared
