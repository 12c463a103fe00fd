#include "history/HistorySchema.h"

#include "history/HistoryRecords.h"
#include "history/Sqlite.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace pellorin::history {
namespace {

// Each step takes the file from the version before it to its own: its SQL, then its work in code
// when SQL alone cannot do it. Steps are never changed once shipped, only added. Texts (keywords,
// sites, cells) are kept as blobs of the program's GBK bytes. A result's rank is its number when
// the cell is one, and rank_cell the cell only when it is not ("-"), which keeps rows small.
struct Step {
    const char* sql;
    void (*then)(sqlite::Connection&) = nullptr;
};

void KeySites(sqlite::Connection& connection);

constexpr Step kSteps[] = {
    // 1: checks, their sites in order, and their results.
    {R"sql(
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
)sql"},
    // 2: a keyword's series and its previous rank come from an index, not a scan of every row.
    {R"sql(
CREATE INDEX results_by_series ON results(site_id, keyword_id, check_id);
CREATE INDEX check_sites_by_site ON check_sites(site_id, check_id);
)sql"},
    // 3: a site is one site whatever the case of its ASCII letters: known by its key (SiteKey),
    // and shown as first written. Sites of earlier versions that differ only in case become one.
    {"ALTER TABLE sites ADD COLUMN site_key BLOB;", KeySites},
};

static_assert(std::size(kSteps) == kHistoryVersion);

// Gives every site its key; the rows of a site whose key an older one has already move to that
// one (the oldest spelling stays), and the younger goes.
void KeySites(sqlite::Connection& connection)
{
    struct Site {
        std::int64_t id;
        Text key;
    };
    std::vector<Site> sites;
    {
        sqlite::Statement read(connection, "SELECT id, domain FROM sites ORDER BY id");
        while (read.Step())
            sites.push_back({read.Int(0), SiteKey(read.Bytes(1))});
    }
    sqlite::Statement setKey(connection, "UPDATE sites SET site_key = ?2 WHERE id = ?1");
    sqlite::Statement moveResults(connection, "UPDATE results SET site_id = ?2 WHERE site_id = ?1");
    sqlite::Statement moveChecks(connection, "UPDATE check_sites SET site_id = ?2 WHERE site_id = ?1");
    sqlite::Statement drop(connection, "DELETE FROM sites WHERE id = ?1");
    std::unordered_map<Text, std::int64_t> idOfKey;
    for (const Site& site : sites) {
        const auto [kept, first] = idOfKey.try_emplace(site.key, site.id);
        if (first) {
            setKey.Bind(1, site.id).Bind(2, site.key).Run();
            continue;
        }
        moveResults.Bind(1, site.id).Bind(2, kept->second).Run();
        moveChecks.Bind(1, site.id).Bind(2, kept->second).Run();
        drop.Bind(1, site.id).Run();
    }
    connection.Execute("CREATE UNIQUE INDEX sites_by_key ON sites(site_key)", "upgrading the history file");
}

} // namespace

void MigrateHistory(sqlite::Connection& connection, int from)
{
    for (int version = from + 1; version <= kHistoryVersion; ++version) {
        const Step& step = kSteps[version - 1];
        connection.Execute(step.sql, "upgrading the history file");
        if (step.then)
            step.then(connection);
    }
    const std::string pragmas = "PRAGMA application_id = " + std::to_string(kHistoryApplicationId)
        + "; PRAGMA user_version = " + std::to_string(kHistoryVersion);
    connection.Execute(pragmas.c_str(), "upgrading the history file");
}

} // namespace pellorin::history
