/*
 * Keeps the history in one local SQLite file. The constructor runs Open, which makes the folder,
 * refuses a newer or foreign file by its header, switches to WAL and upgrades an older schema
 * inside a write transaction. Only then are the statements prepared, once, and reused by later
 * calls. The public members do their work under one mutex through Guarded, which puts the path in
 * front of any HistoryError and empties the site and keyword id caches when one is thrown.
 */
#include "history/SqliteHistoryStore.h"

#include "history/HistorySchema.h"
#include "history/Sqlite.h"

#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

#include <system_error>
#include <unordered_set>

namespace pellorin::history {

namespace fs = std::filesystem;
using sqlite::Statement;

namespace {

// ReadCheck reads these columns by position (0 id to 7 result_count), so the list and ReadCheck
// must change together.
constexpr const char* kCheckColumns
    = "c.id, c.started, c.ended, c.end_state, c.mode, c.search_base, c.settings, c.result_count";

std::string CheckQuery(const char* where)
{
    return std::string("SELECT ") + kCheckColumns + " FROM checks c " + where;
}

// The rank cell of a row kept as its number and, when the cell is not just that number, the cell.
Text RankCell(const Statement& row, int rankColumn, int cellColumn)
{
    // Example: a cell "8" was stored as rank 8 with a NULL cell and comes back as to_string(8); a
    // "-" was stored with a NULL rank and the cell "-", which is returned as it is.
    if (!row.IsNull(cellColumn))
        return row.Bytes(cellColumn);
    return std::to_string(row.Int(rankColumn));
}

} // namespace

// Each statement is prepared once and reused; each use must end in Reset (Run does it), because
// SQLite binds parameters only on a statement that is not mid-step.
struct SqliteHistoryStore::Statements {
    // page is bound as a blob like every text, and a blob never equals the text 'ok', so the
    // previous query casts page to TEXT before comparing it with the two answered words.
    explicit Statements(sqlite::Connection& c)
        : insertCheck(c,
              "INSERT INTO checks(started, ended, end_state, mode, search_base, settings) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        , insertCheckSite(c, "INSERT INTO check_sites(check_id, position, site_id) VALUES(?1, ?2, ?3)")
        , findSite(c, "SELECT id FROM sites WHERE site_key = ?1")
        , insertSite(c, "INSERT INTO sites(domain, site_key) VALUES(?1, ?2)")
        , findKeyword(c, "SELECT id FROM keywords WHERE keyword = ?1")
        , insertKeyword(c, "INSERT INTO keywords(keyword) VALUES(?1)")
        , insertResult(c,
              "INSERT INTO results(check_id, site_id, keyword_id, rank, rank_cell, landing_page, page, finished) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        , countResults(c, "UPDATE checks SET result_count = result_count + ?2 WHERE id = ?1")
        , endCheck(c, "UPDATE checks SET ended = ?2, end_state = ?3 WHERE id = ?1")
        , checks(c, CheckQuery("ORDER BY c.id").c_str())
        , checkSites(c,
              "SELECT s.domain FROM check_sites cs JOIN sites s ON s.id = cs.site_id WHERE cs.check_id = ?1 "
              "ORDER BY cs.position")
        , lastCheckOfSite(c,
              CheckQuery("WHERE c.id = (SELECT max(check_id) FROM check_sites WHERE site_id = ?1)").c_str())
        , sites(c,
              "SELECT s.domain FROM check_sites cs JOIN sites s ON s.id = cs.site_id GROUP BY cs.site_id "
              "ORDER BY min(cs.check_id), min(cs.position)")
        , keywords(c,
              "SELECT k.keyword FROM results r JOIN keywords k ON k.id = r.keyword_id WHERE r.site_id = ?1 "
              "GROUP BY r.keyword_id ORDER BY min(r.check_id), min(r.rowid)")
        , keywordSeries(c,
              "SELECT r.check_id, r.finished, r.rank, r.rank_cell, r.landing_page, r.page FROM results r "
              "WHERE r.site_id = ?1 AND r.keyword_id = ?2 AND r.finished >= ?3 ORDER BY r.check_id, r.rowid")
        , siteSeries(c,
              "SELECT r.check_id, r.finished, r.rank, r.rank_cell, r.landing_page, r.page, r.keyword_id, k.keyword "
              "FROM results r JOIN keywords k ON k.id = r.keyword_id "
              "WHERE r.site_id = ?1 AND r.finished >= ?2 ORDER BY r.check_id, r.rowid")
        , previous(c,
              "SELECT rank, rank_cell, finished, check_id FROM results "
              "WHERE site_id = ?1 AND keyword_id = ?2 AND check_id < ?3 AND CAST(page AS TEXT) IN ('ok', 'none') "
              "ORDER BY check_id DESC, rowid DESC LIMIT 1")
    {
    }

    Statement insertCheck, insertCheckSite, findSite, insertSite, findKeyword, insertKeyword, insertResult,
        countResults, endCheck, checks, checkSites, lastCheckOfSite, sites, keywords, keywordSeries, siteSeries,
        previous;
};

SqliteHistoryStore::SqliteHistoryStore(const fs::path& path)
    : SqliteHistoryStore(path, Options())
{
}

SqliteHistoryStore::SqliteHistoryStore(const fs::path& path, Options options)
    : m_path(path)
{
    // The statements are finalised before the connection they were prepared on is closed; the path
    // is then put in front of the message.
    try {
        Open(options);
    } catch (const HistoryError& error) {
        m_statements.reset();
        m_connection.reset();
        throw HistoryError(error.kind(), m_path.string() + ": " + error.what());
    }
}

SqliteHistoryStore::~SqliteHistoryStore()
{
    // Statements go first, whatever the order the members are declared in, because finalising them
    // needs the connection still open.
    m_statements.reset();
}

namespace {

struct FileHeader {
    long long version = 0;
    long long applicationId = 0;
    long long objects = 0; // tables, indexes and the like already in the file
};

// One statement, so that the three are read from one state of the file.
FileHeader ReadHeader(sqlite::Connection& connection)
{
    Statement read(connection,
        "SELECT (SELECT user_version FROM pragma_user_version), (SELECT application_id FROM pragma_application_id), "
        "(SELECT count(*) FROM sqlite_master)");
    // A SELECT with no FROM always gives one row. On a file that is not a database, reading
    // sqlite_master fails here with a Corrupt kind, which Open rewords.
    read.Step();
    return {read.Int(0), read.Int(1), read.Int(2)};
}

void CheckHeader(const FileHeader& header)
{
    if (header.version > kHistoryVersion)
        throw HistoryError(HistoryError::Kind::Newer,
            "written by a newer version of the program (file version " + std::to_string(header.version)
                + ", this program knows up to " + std::to_string(kHistoryVersion) + "); left as it is");
    // Example: a new empty file reads 0, 0, 0 and is taken; a file with no id, version 0 and five
    // objects is refused; a non-zero id other than ours is refused whatever the version.
    bool ours = header.applicationId == kHistoryApplicationId
        || (header.applicationId == 0 && (header.version > 0 || header.objects == 0));
    if (!ours)
        throw HistoryError(HistoryError::Kind::Corrupt, "an SQLite file of another program, not a history file");
}

} // namespace

void SqliteHistoryStore::Open(Options options)
{
    std::error_code error;
    // The error_code forms keep the filesystem calls from throwing; a path with no parent part
    // needs no folder made.
    if (!fs::exists(m_path, error) && m_path.has_parent_path()) {
        fs::create_directories(m_path.parent_path(), error);
        if (error)
            throw HistoryError(HistoryError::Kind::Unreadable,
                "cannot make the folder " + m_path.parent_path().string() + ": " + error.message());
    }
    // With create on, a missing file is made empty, and its header of zeros then passes
    // CheckHeader.
    m_connection = std::make_unique<sqlite::Connection>(m_path.string(), true);
    // How long SQLite waits on another connection's lock before giving SQLITE_BUSY, which KindOf
    // turns into Busy.
    sqlite3_busy_timeout(m_connection->Handle(), options.busyTimeoutMs);

    FileHeader header;
    try {
        header = ReadHeader(*m_connection);
    } catch (const HistoryError& failure) {
        // Only a Corrupt failure is reworded; any other kind goes up as it was.
        if (failure.kind() != HistoryError::Kind::Corrupt)
            throw;
        throw HistoryError(failure.kind(), std::string("not a history file, or a damaged one (") + failure.what() + ")");
    }
    CheckHeader(header);
    // This comes after the header check, so a foreign or newer file is reported as such even when
    // it is read-only.
    if (m_connection->IsReadOnly())
        throw HistoryError(HistoryError::Kind::Unreadable, "the file cannot be written (read-only)");

    // WAL lets readers go on while one connection writes; with synchronous NORMAL in WAL, a crash
    // may lose the last commits but leaves the file consistent.
    m_connection->Execute("PRAGMA journal_mode = WAL", "opening the history");
    m_connection->Execute("PRAGMA synchronous = NORMAL", "opening the history");
    // A limit of zero or less leaves SQLite's own page limit; a write beyond a set limit fails
    // with SQLITE_FULL, which KindOf turns into Full.
    if (options.maxPageCount > 0) {
        const std::string limit = "PRAGMA max_page_count = " + std::to_string(options.maxPageCount);
        m_connection->Execute(limit.c_str(), "opening the history");
    }
    if (header.version < kHistoryVersion) {
        sqlite::WriteTransaction transaction(*m_connection);
        header = ReadHeader(*m_connection); // another program may have upgraded it meanwhile
        CheckHeader(header);
        // If another program has upgraded the file meanwhile, the version now equals ours, and
        // migrating again would fail on tables that already exist.
        if (header.version < kHistoryVersion)
            MigrateHistory(*m_connection, static_cast<int>(header.version));
        transaction.Commit();
    }
    // The statements name site_key, which only step 3 of the migration adds, so they can be
    // prepared only after the upgrade.
    m_statements = std::make_unique<Statements>(*m_connection);
}

template<class Work>
auto SqliteHistoryStore::Guarded(Work work) -> decltype(work())
{
    // One lock covers the connection, the prepared statements and both id caches, which all
    // members share.
    std::lock_guard lock(m_mutex);
    try {
        return work();
    } catch (const HistoryError& error) {
        // An id cached in a transaction that was rolled back would point at nothing.
        m_siteIds.clear();
        m_keywordIds.clear();
        // The error's kind is kept; only the path is put in front of its message.
        throw HistoryError(error.kind(), m_path.string() + ": " + error.what());
    }
}

std::optional<std::int64_t> SqliteHistoryStore::IdOf(
    std::unordered_map<Text, std::int64_t>& cache, Statement& find, const Text& key)
{
    // Only ids that were found are cached; a miss is asked of the file again next time, because
    // the row may be added later.
    if (auto known = cache.find(key); known != cache.end())
        return known->second;
    std::optional<std::int64_t> id;
    if (find.Bind(1, key).Step())
        id = find.Int(0);
    find.Reset();
    if (id)
        cache.emplace(key, *id);
    return id;
}

std::optional<std::int64_t> SqliteHistoryStore::SiteId(std::string_view site, bool add)
{
    // Sites are found by key, so "Example.COM" and "example.com" give one id, and the first
    // spelling is the one stored.
    Text key = SiteKey(site);
    std::optional<std::int64_t> id = IdOf(m_siteIds, m_statements->findSite, key);
    if (!id && add) {
        m_statements->insertSite.Bind(1, site).Bind(2, key).Run(); // shown as first written
        id = m_connection->LastInsertId();
        m_siteIds.emplace(std::move(key), *id);
    }
    return id;
}

std::optional<std::int64_t> SqliteHistoryStore::KeywordId(std::string_view keyword, bool add)
{
    // Keywords are their own key: they are matched byte for byte, with no case folding.
    Text key(keyword);
    std::optional<std::int64_t> id = IdOf(m_keywordIds, m_statements->findKeyword, key);
    if (!id && add) {
        m_statements->insertKeyword.Bind(1, keyword).Run();
        id = m_connection->LastInsertId();
        m_keywordIds.emplace(std::move(key), *id);
    }
    return id;
}

CheckId SqliteHistoryStore::RecordCheck(const Check& check)
{
    return Guarded([&] {
        // One transaction holds the check, any new sites and its site rows, so all of them are
        // written or none are.
        sqlite::WriteTransaction transaction(*m_connection);
        Statements& s = *m_statements;
        s.insertCheck.Bind(1, check.started)
            .Bind(2, check.ended)
            .Bind(3, static_cast<std::int64_t>(check.end))
            .Bind(4, static_cast<std::int64_t>(check.mode))
            .Bind(5, check.searchBase)
            .Bind(6, check.settings)
            .Run();
        const CheckId id = m_connection->LastInsertId();
        // position counts from 0 in the order of check.sites, which the checkSites query gives
        // back by sorting on it.
        for (std::size_t position = 0; position < check.sites.size(); ++position)
            s.insertCheckSite.Bind(1, id)
                .Bind(2, static_cast<std::int64_t>(position))
                .Bind(3, *SiteId(check.sites[position], true))
                .Run();
        transaction.Commit();
        return id;
    });
}

void SqliteHistoryStore::RecordResults(CheckId check, std::span<const Result> results)
{
    if (results.empty())
        return;
    Guarded([&] {
        sqlite::WriteTransaction transaction(*m_connection);
        Statements& s = *m_statements;
        for (const Result& result : results) {
            // Example: "8" gives rank 8 and a NULL cell; "-" gives a NULL rank and the cell "-".
            // When the number's decimal text differs from the cell, the cell is kept too, so it
            // reads back unchanged.
            auto number = RankNumber(result.rank);
            bool cellIsNumber = number && std::to_string(*number) == result.rank;
            s.insertResult.Bind(1, check)
                .Bind(2, *SiteId(result.site, true))
                .Bind(3, *KeywordId(result.keyword, true))
                .Bind(4, number ? std::optional<std::int64_t>(*number) : std::nullopt);
            if (cellIsNumber)
                s.insertResult.BindNull(5);
            else
                s.insertResult.Bind(5, result.rank);
            s.insertResult.Bind(6, result.landingPage).Bind(7, result.page).Bind(8, result.finished).Run();
        }
        // The count is raised inside the same transaction as the inserts, so result_count always
        // matches the rows kept.
        s.countResults.Bind(1, check).Bind(2, static_cast<std::int64_t>(results.size())).Run();
        transaction.Commit();
    });
}

void SqliteHistoryStore::EndCheck(CheckId check, UtcSeconds ended, CheckEnd end)
{
    Guarded([&] {
        sqlite::WriteTransaction transaction(*m_connection);
        m_statements->endCheck.Bind(1, check).Bind(2, ended).Bind(3, static_cast<std::int64_t>(end)).Run();
        transaction.Commit();
    });
}

Check SqliteHistoryStore::ReadCheck(Statement& row)
{
    Check check;
    check.id = row.Int(0);
    check.started = row.Int(1);
    check.ended = row.OptionalInt(2);
    check.end = static_cast<CheckEnd>(row.Int(3));
    // Any mode value other than 1 reads as SingleSite.
    check.mode = row.Int(4) == 1 ? CheckMode::MultiSite : CheckMode::SingleSite;
    check.searchBase = row.Bytes(5);
    check.settings = row.Bytes(6);
    check.results = row.Int(7);
    // This second statement steps while the caller's statement is still on its row; they are
    // separate prepared statements, so both can be open at once.
    Statement& sites = m_statements->checkSites;
    sites.Bind(1, check.id);
    while (sites.Step())
        check.sites.push_back(sites.Bytes(0));
    sites.Reset();
    // An end_state beyond those this program knows reads as Unfinished.
    if (check.end > CheckEnd::Stopped)
        check.end = CheckEnd::Unfinished;
    return check;
}

namespace {

// A read of several statements from one state of the file.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite::Connection& connection)
        : m_connection(connection)
    {
        // A plain BEGIN takes no lock until the first read, and from then on the reads see one
        // state of the file.
        m_connection.Execute("BEGIN", "reading the history");
    }
    // The end of a read-only transaction, with its result not looked at, because a destructor must
    // not throw.
    ~ReadTransaction() { sqlite3_exec(m_connection.Handle(), "COMMIT", nullptr, nullptr, nullptr); }

private:
    sqlite::Connection& m_connection;
};

} // namespace

std::vector<Check> SqliteHistoryStore::Checks()
{
    return Guarded([&] {
        // The checks and each check's sites are read in one transaction, so the site list matches
        // the check it is attached to.
        ReadTransaction read(*m_connection);
        std::vector<Check> checks;
        Statement& rows = m_statements->checks;
        while (rows.Step())
            checks.push_back(ReadCheck(rows));
        rows.Reset();
        return checks;
    });
}

std::optional<Check> SqliteHistoryStore::LastCheckOfSite(std::string_view site)
{
    return Guarded([&]() -> std::optional<Check> {
        ReadTransaction read(*m_connection);
        // With add off, an unknown site gives none without writing anything.
        auto siteId = SiteId(site, false);
        if (!siteId)
            return std::nullopt;
        Statement& row = m_statements->lastCheckOfSite;
        std::optional<Check> check;
        if (row.Bind(1, *siteId).Step())
            check = ReadCheck(row);
        row.Reset();
        return check;
    });
}

std::vector<Text> SqliteHistoryStore::Sites()
{
    return Guarded([&] {
        std::vector<Text> sites;
        Statement& rows = m_statements->sites;
        while (rows.Step())
            sites.push_back(rows.Bytes(0));
        rows.Reset();
        return sites;
    });
}

std::vector<Text> SqliteHistoryStore::Keywords(std::string_view site)
{
    return Guarded([&] {
        std::vector<Text> keywords;
        auto siteId = SiteId(site, false);
        if (!siteId)
            return keywords;
        Statement& rows = m_statements->keywords;
        rows.Bind(1, *siteId);
        while (rows.Step())
            keywords.push_back(rows.Bytes(0));
        rows.Reset();
        return keywords;
    });
}

namespace {

SeriesPoint ReadPoint(const Statement& row)
{
    return {row.Int(0), row.Int(1), RankCell(row, 2, 3), row.Bytes(4), row.Bytes(5)};
}

} // namespace

std::vector<KeywordSeries> SqliteHistoryStore::Series(
    std::string_view site, std::optional<std::string_view> keyword, UtcSeconds since)
{
    return Guarded([&] {
        std::vector<KeywordSeries> series;
        auto siteId = SiteId(site, false);
        if (!siteId)
            return series;
        if (keyword) {
            auto keywordId = KeywordId(*keyword, false);
            if (!keywordId)
                return series;
            Statement& rows = m_statements->keywordSeries;
            rows.Bind(1, *siteId).Bind(2, *keywordId).Bind(3, since);
            // The series carries the keyword as it was asked for.
            KeywordSeries one{Text(*keyword), {}};
            while (rows.Step())
                one.points.push_back(ReadPoint(rows));
            rows.Reset();
            // A keyword with no row since `since` gives an empty vector, not a series without
            // points.
            if (!one.points.empty())
                series.push_back(std::move(one));
            return series;
        }
        // Maps a keyword id to its index in series. Rows come by check, then by insertion, so
        // keywords appear in the order of their first row. Example: rows (check 1, A), (1, B), (2,
        // A) give A with two points, then B with one.
        std::unordered_map<std::int64_t, std::size_t> indexOfKeyword;
        Statement& rows = m_statements->siteSeries;
        rows.Bind(1, *siteId).Bind(2, since);
        while (rows.Step()) {
            auto [at, added] = indexOfKeyword.try_emplace(rows.Int(6), series.size());
            if (added)
                series.push_back({rows.Bytes(7), {}});
            series[at->second].points.push_back(ReadPoint(rows));
        }
        rows.Reset();
        return series;
    });
}

// Runs under the caller's lock, so both Previous overloads can share it without taking the mutex
// again.
std::optional<PreviousRank> SqliteHistoryStore::PreviousLocked(
    std::int64_t siteId, std::string_view keyword, CheckId before)
{
    auto keywordId = KeywordId(keyword, false);
    if (!keywordId)
        return std::nullopt;
    Statement& row = m_statements->previous;
    std::optional<PreviousRank> previous;
    // The query takes the highest check below before, and within it the last inserted answered
    // row.
    if (row.Bind(1, siteId).Bind(2, *keywordId).Bind(3, before).Step())
        previous = PreviousRank{RankCell(row, 0, 1), row.Int(2), row.Int(3)};
    row.Reset();
    return previous;
}

std::optional<PreviousRank> SqliteHistoryStore::Previous(
    std::string_view site, std::string_view keyword, CheckId before)
{
    return Guarded([&]() -> std::optional<PreviousRank> {
        auto siteId = SiteId(site, false);
        if (!siteId)
            return std::nullopt;
        return PreviousLocked(*siteId, keyword, before);
    });
}

std::vector<std::optional<PreviousRank>> SqliteHistoryStore::Previous(
    std::string_view site, std::span<const Text> keywords, CheckId before)
{
    return Guarded([&] {
        // The vector is sized first, so an unknown site gives one none for each keyword.
        std::vector<std::optional<PreviousRank>> previous(keywords.size());
        // One read transaction, so every keyword is looked up in the same state of the file.
        ReadTransaction read(*m_connection);
        auto siteId = SiteId(site, false);
        if (!siteId)
            return previous;
        for (std::size_t k = 0; k < keywords.size(); ++k)
            previous[k] = PreviousLocked(*siteId, keywords[k], before);
        return previous;
    });
}

OpenedHistory OpenHistory(const fs::path& path)
{
    OpenedHistory opened;
    try {
        // An empty path means the default file.
        opened.store = std::make_unique<SqliteHistoryStore>(path.empty() ? DefaultHistoryPath() : path);
    } catch (const HistoryError& error) {
        // The error is handed back instead of thrown; the store stays empty, so the caller can
        // tell the user the problem.
        opened.problem = error;
    }
    return opened;
}

fs::path DefaultHistoryPath()
{
    // The user's data folder shared by programs (not the one named after this program, which
    // would differ between the window and the command line), as it has always been.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // encodeName gives the path in the system's file-name encoding. When Qt finds no data folder,
    // the result is the relative path KorrimPellorin/history.sqlite.
    const fs::path folder = data.isEmpty() ? fs::path() : fs::path(QFile::encodeName(data).toStdString());
    return folder / "KorrimPellorin" / "history.sqlite";
}

} // namespace pellorin::history
