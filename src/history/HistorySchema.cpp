#include "history/HistorySchema.h"

#include "history/Sqlite.h"

#include <string>

namespace pellorin::history {
namespace {

// Each step takes the file from the version before it to its own; steps are never changed once
// shipped, only added. Texts (keywords, sites, cells) are kept as blobs of the program's GBK bytes.
// A result's rank is its number when the cell is one, and rank_cell the cell only when it is not
// ("-"), which keeps rows small.
constexpr const char* kSteps[] = {
    // 1: checks, their sites in order, and their results.
    R"sql(
CREATE TABLE checks(
    id INTEGER PRIMARY KEY,
    started INTEGER NOT NULL,        -- UTC seconds
    ended INTEGER,                   -- UTC seconds; NULL while under way or when never ended
    end_state INTEGER NOT NULL DEFAULT 0, -- 0 unfinished, 1 finished, 2 stopped
    mode INTEGER NOT NULL,           -- 0 single site, 1 multi-site
    search_base BLOB NOT NULL,
    settings BLOB NOT NULL,
    result_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sites(id INTEGER PRIMARY KEY, domain BLOB NOT NULL UNIQUE);
CREATE TABLE keywords(id INTEGER PRIMARY KEY, keyword BLOB NOT NULL UNIQUE);
CREATE TABLE check_sites(
    check_id INTEGER NOT NULL REFERENCES checks(id),
    position INTEGER NOT NULL,
    site_id INTEGER NOT NULL REFERENCES sites(id),
    PRIMARY KEY(check_id, position)) WITHOUT ROWID;
CREATE TABLE results(
    check_id INTEGER NOT NULL REFERENCES checks(id),
    site_id INTEGER NOT NULL REFERENCES sites(id),
    keyword_id INTEGER NOT NULL REFERENCES keywords(id),
    rank INTEGER,
    rank_cell BLOB,
    landing_page BLOB NOT NULL,
    page TEXT NOT NULL,
    finished INTEGER NOT NULL);      -- UTC seconds
)sql",
    // 2: a keyword's series and its previous rank come from an index, not a scan of every row.
    R"sql(
CREATE INDEX results_by_series ON results(site_id, keyword_id, check_id);
CREATE INDEX check_sites_by_site ON check_sites(site_id, check_id);
)sql",
};

static_assert(std::size(kSteps) == kHistoryVersion);

} // namespace

void MigrateHistory(sqlite::Connection& connection, int from)
{
    for (int version = from + 1; version <= kHistoryVersion; ++version)
        connection.Execute(kSteps[version - 1], "upgrading the history file");
    const std::string pragmas = "PRAGMA application_id = " + std::to_string(kHistoryApplicationId)
        + "; PRAGMA user_version = " + std::to_string(kHistoryVersion);
    connection.Execute(pragmas.c_str(), "upgrading the history file");
}

} // namespace pellorin::history
