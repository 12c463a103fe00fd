/*
 * Keeps the rank history in PostgreSQL tables. Each public member runs inside Guarded, which holds
 * the mutex, hands the work to the connection's Reconnecting and turns a PgError into a
 * HistoryError naming the masked address. Writes go through InsertCheck and InsertResults, which
 * resolve sites and keywords to ids through IdOf and the m_ids cache; the free functions
 * RecordCheckIn, EndCheckIn and RecordResultsIn run the same code on a caller's connection with no
 * cache. Reads that take several statements run in one repeatable-read, read-only transaction, so
 * they all see one state of the tables.
 */
#include "shared/PostgresHistoryStore.h"

#include "postgres/PgConnection.h"
#include "shared/PostgresHistorySchema.h"

#include <algorithm>

namespace pellorin::shared {

using history::HistoryError;
using history::KeywordSeries;
using history::PreviousRank;
using history::SeriesPoint;
using history::UtcSeconds;
using postgres::PgConnection;
using postgres::PgError;
using postgres::PgParam;
using postgres::PgResult;
using postgres::PgTransaction;

namespace {

// The columns ChecksOf reads, in its column order 0 to 7, so any statement selecting them must
// list them first and in this order.
constexpr const char* kCheckColumns = "id, started, ended, end_state, mode, search_base, settings, result_count";
// The id of the site whose key is $1, and of the keyword $2: no row when either is unknown.
constexpr const char* kSiteOfKey = "(SELECT id FROM history_sites WHERE site_key = $1)";
// Both subqueries are pasted into statement text, so callers must bind the site key as $1 and,
// where kKeywordOf is used, the keyword as $2. An unknown key makes the subquery null, and a
// comparison with null matches nothing.
constexpr const char* kKeywordOf = "(SELECT id FROM history_keywords WHERE keyword = $2)";

// Joins string pieces into one statement at call time, so the column list and the id subqueries
// can be shared between queries.
std::string Sql(std::initializer_list<std::string_view> parts)
{
    std::string sql;
    for (const std::string_view part : parts)
        sql += part;
    return sql;
}

// Address, login and reach failures all become Unreached. A connection lost mid-work becomes
// Unreadable, and a failed statement becomes Other.
HistoryError HistoryErrorOf(const PgError& error, const std::string& name)
{
    HistoryError::Kind kind = HistoryError::Kind::Other;
    switch (error.kind()) {
    case PgError::Kind::BadUrl:
    case PgError::Kind::Login:
    case PgError::Kind::Unreached:
        kind = HistoryError::Kind::Unreached;
        break;
    case PgError::Kind::Lost:
        kind = HistoryError::Kind::Unreadable;
        break;
    case PgError::Kind::Statement:
        kind = HistoryError::Kind::Other;
        break;
    }
    // libpq's words may run over lines ("\n\tIs the server running…?"): the fronts tell one line.
    std::string words;
    // Each newline becomes "; ", and a tab is dropped when the text so far ends in a space. So
    // "running\n\tIs" becomes "running; Is", while a tab anywhere else is kept.
    for (const char c : std::string_view(error.what())) {
        if (c == '\n')
            words += "; ";
        else if (c != '\t' || words.empty() || words.back() != ' ')
            words += c;
    }
    return HistoryError(kind, "shared history " + name + ": " + words);
}

// A rank cell kept as its number and, when the cell is not just that number, the cell.
Text RankCell(const PgResult& rows, int row, int rankColumn, int cellColumn)
{
    // A non-null rank_cell wins; otherwise the cell is rebuilt from rank, so rank 7 with a null
    // rank_cell reads back as "7". This is the reverse of InsertResults, which stores a null cell
    // when the cell is exactly the number's text.
    if (!rows.IsNull(row, cellColumn))
        return rows.Bytes(row, cellColumn);
    return std::to_string(rows.Int(row, rankColumn));
}

SeriesPoint PointOf(const PgResult& rows, int row)
{
    // Columns 0 to 5 must be check_id, finished, rank, rank_cell, landing_page and page, as both
    // Series queries select them.
    return {rows.Int(row, 0), rows.Int(row, 1), RankCell(rows, row, 2, 3), rows.Bytes(row, 4), rows.Text(row, 5)};
}

// COPY's text form of a text value.
void AppendCopyText(std::string& out, std::string_view text)
{
    // Only backslash, tab, newline and carriage return are escaped, the characters that COPY's
    // text form gives meaning to. A tab inside page therefore cannot split the row into extra
    // columns, and a literal backslash-N cannot read as null.
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// The id of a site (by its key) or keyword, added when new; ids (may be null) remembers them. Two
// programs adding the same one at once: the second's insert waits for the first and finds it.
std::int64_t IdOf(PgConnection& db, std::unordered_map<Text, std::int64_t>* ids, const Text& key,
    const char* insert, const char* find, std::initializer_list<PgParam> insertParams)
{
    // A key found in the cache costs no statement; with no cache, every call goes to the server.
    if (ids) {
        if (const auto known = ids->find(key); known != ids->end())
            return known->second;
    }
    // ON CONFLICT DO NOTHING RETURNING gives no row when the key is already there, whether written
    // earlier or by another program. The id is then looked up with find, whose only parameter is
    // the key.
    PgResult added = db.Execute(insert, insertParams);
    const std::int64_t id =
        added.Rows() == 1 ? added.Int(0, 0) : db.Execute(find, {PgParam::Bytes(key)}).Int(0, 0);
    // An id enters the cache only after its statement succeeded. Guarded empties the cache
    // whenever work fails with a PgError, because a cached id may come from an insert that was
    // never committed.
    if (ids)
        ids->emplace(key, id);
    return id;
}

// Rows are matched by SiteKey(site), while domain keeps the spelling first written. Two spellings
// with one key therefore share one row, and the first spelling is the one shown.
std::int64_t SiteIdIn(PgConnection& db, HistoryIds* ids, std::string_view site)
{
    const Text key = history::SiteKey(site);
    return IdOf(db, ids ? &ids->sites : nullptr, key,
        "INSERT INTO history_sites(domain, site_key) VALUES ($1, $2) ON CONFLICT (site_key) DO NOTHING RETURNING id",
        "SELECT id FROM history_sites WHERE site_key = $1", {PgParam::Bytes(site), PgParam::Bytes(key)});
}

// Keywords are their own key: the bytes must match exactly for two keywords to share a row.
std::int64_t KeywordIdIn(PgConnection& db, HistoryIds* ids, const Text& keyword)
{
    return IdOf(db, ids ? &ids->keywords : nullptr, keyword,
        "INSERT INTO history_keywords(keyword) VALUES ($1) ON CONFLICT (keyword) DO NOTHING RETURNING id",
        "SELECT id FROM history_keywords WHERE keyword = $1", {PgParam::Bytes(keyword)});
}

// Inserts the check and its sites inside the caller's transaction; none when sourceKey is given
// and a check of that key is there already.
std::optional<CheckId> InsertCheck(
    PgConnection& db, HistoryIds* ids, const Check& check, const std::optional<std::string>& sourceKey)
{
    // check.results is not written here; result_count starts at 0 and only InsertResults raises
    // it.
    const PgResult inserted = db.Execute(
        "INSERT INTO history_checks(started, ended, end_state, mode, search_base, settings, source_key) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (source_key) DO NOTHING RETURNING id",
        {static_cast<std::int64_t>(check.started),
            check.ended ? PgParam(static_cast<std::int64_t>(*check.ended)) : PgParam(std::nullopt),
            static_cast<int>(check.end), static_cast<int>(check.mode), PgParam::Bytes(check.searchBase),
            PgParam::Bytes(check.settings), sourceKey ? PgParam::Text(*sourceKey) : PgParam(std::nullopt)});
    // No returned row means source_key conflicted: the check was imported before and nothing of it
    // is written. A null source_key never conflicts, because UNIQUE allows many nulls, which is
    // why the callers that pass none dereference the result.
    if (inserted.Rows() == 0)
        return std::nullopt;
    const CheckId id = inserted.Int(0, 0);
    // Positions are 0-based and follow the order of check.sites. The primary key (check_id,
    // position) allows one site per slot.
    for (std::size_t position = 0; position < check.sites.size(); ++position)
        db.Execute("INSERT INTO history_check_sites(check_id, position, site_id) VALUES ($1, $2, $3)",
            {static_cast<std::int64_t>(id), static_cast<int>(position), SiteIdIn(db, ids, check.sites[position])});
    return id;
}

// Inserts results inside the caller's transaction: one COPY, whatever their number.
void InsertResults(PgConnection& db, HistoryIds* ids, CheckId check, std::span<const Result> results)
{
    // Returning early avoids an empty COPY and leaves result_count as it is.
    if (results.empty())
        return;
    const std::string checkText = std::to_string(check);
    std::string rows;
    for (const Result& result : results) {
        // A cell keeps its bytes in rank_cell when it has no number, or when its text differs from
        // the printed number. When RankNumber gives 12 for "12", only rank 12 is stored, and
        // RankCell rebuilds "12" on reading.
        const auto number = history::RankNumber(result.rank);
        const bool cellIsNumber = number && std::to_string(*number) == result.rank;
        rows += checkText;
        // Site and keyword ids are resolved, and inserted when new, by statements run while the
        // text is built. All of these finish before CopyIn starts.
        rows += '\t' + std::to_string(SiteIdIn(db, ids, result.site));
        rows += '\t' + std::to_string(KeywordIdIn(db, ids, result.keyword));
        // \N is COPY's null, so a cell with no number leaves rank null.
        rows += '\t' + (number ? std::to_string(*number) : std::string("\\N"));
        rows += '\t';
        if (cellIsNumber)
            rows += "\\N";
        else
            postgres::AppendCopyBytea(rows, result.rank);
        rows += '\t';
        postgres::AppendCopyBytea(rows, result.landingPage);
        rows += '\t';
        AppendCopyText(rows, result.page);
        // Fields are separated by tabs in the order named in the COPY statement, and each row ends
        // with a newline.
        rows += '\t' + std::to_string(result.finished) + '\n';
    }
    // The whole batch goes to the server as one COPY, however many results it holds.
    db.CopyIn("COPY history_results(check_id, site_id, keyword_id, rank, rank_cell, landing_page, page, finished) "
              "FROM STDIN",
        rows);
    // result_count is raised by adding, so several batches for one check (one per finished job of
    // a queue run) add up. For example, 3 then 5 results give 8.
    db.Execute("UPDATE history_checks SET result_count = result_count + $2 WHERE id = $1",
        {static_cast<std::int64_t>(check), static_cast<std::int64_t>(results.size())});
}

// The checks of rows (kCheckColumns), with their sites read in the same transaction.
std::vector<Check> ChecksOf(PgConnection& db, const PgResult& rows)
{
    // Builds checks in the order of rows; the site query below depends on that order being
    // ascending id.
    std::vector<Check> checks;
    for (int row = 0; row < rows.Rows(); ++row) {
        Check check;
        check.id = rows.Int(row, 0);
        check.started = rows.Int(row, 1);
        if (!rows.IsNull(row, 2))
            check.ended = rows.Int(row, 2);
        const std::int64_t end = rows.Int(row, 3);
        // end_state 1 reads as Finished and 2 as Stopped; any other value, including the default
        // 0, reads as Unfinished.
        check.end = end == 1 ? history::CheckEnd::Finished
            : end == 2       ? history::CheckEnd::Stopped
                             : history::CheckEnd::Unfinished;
        // mode 1 reads as MultiSite and any other value as SingleSite.
        check.mode = rows.Int(row, 4) == 1 ? history::CheckMode::MultiSite : history::CheckMode::SingleSite;
        check.searchBase = rows.Bytes(row, 5);
        check.settings = rows.Bytes(row, 6);
        check.results = rows.Int(row, 7);
        checks.push_back(std::move(check));
    }
    // With no checks there is no id range to ask for, so no site query runs.
    if (checks.empty())
        return checks;
    // The sites of the checks from the first on (ids grow): one statement for them all.
    const PgResult sites = db.Execute(
        "SELECT cs.check_id, s.domain FROM history_check_sites cs JOIN history_sites s ON s.id = cs.site_id "
        "WHERE cs.check_id BETWEEN $1 AND $2 ORDER BY cs.check_id, cs.position",
        {static_cast<std::int64_t>(checks.front().id), static_cast<std::int64_t>(checks.back().id)});
    // at only moves forward. Site rows come sorted by check_id and checks by id, so each
    // lower_bound starts where the last one stopped. A site row whose check is not among checks is
    // skipped by the id test.
    auto at = checks.begin();
    for (int row = 0; row < sites.Rows(); ++row) {
        const CheckId id = sites.Int(row, 0);
        at = std::lower_bound(at, checks.end(), id, [](const Check& c, CheckId wanted) { return c.id < wanted; });
        if (at != checks.end() && at->id == id)
            at->sites.push_back(sites.Bytes(row, 1));
    }
    return checks;
}

// Reads of several statements from one state of the tables.
void ReadOneState(PgConnection& db)
{
    // PostgreSQL accepts SET TRANSACTION only before any other statement of the transaction, so
    // callers run this first after opening PgTransaction. Every later statement then reads the
    // same snapshot.
    db.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
}

std::optional<PreviousRank> PreviousIn(PgConnection& db, const Text& siteKey, std::string_view keyword, CheckId before)
{
    // Only results with page 'ok' or 'none' count. Among results of the same check, the one
    // written last (highest id) wins, and checks before before are searched latest first.
    const PgResult row = db.Execute(Sql({"SELECT rank, rank_cell, finished, check_id FROM history_results "
                                         "WHERE site_id = ",
                                        kSiteOfKey, " AND keyword_id = ", kKeywordOf,
                                        " AND check_id < $3 AND page IN ('ok', 'none') "
                                        "ORDER BY check_id DESC, id DESC LIMIT 1"}),
        {PgParam::Bytes(siteKey), PgParam::Bytes(keyword), static_cast<std::int64_t>(before)});
    // No row when the site or keyword is unknown, or when no earlier check has a counted result
    // for them.
    if (row.Rows() == 0)
        return std::nullopt;
    return PreviousRank{RankCell(row, 0, 0, 1), row.Int(0, 2), row.Int(0, 3)};
}

} // namespace

// m_name is masked before anything can fail, so every message built from it, including those
// thrown by this constructor, leaves the password out.
PostgresHistoryStore::PostgresHistoryStore(const std::string& url)
    : m_name(postgres::WithoutPassword(url))
{
    try {
        m_connection = std::make_unique<PgConnection>(url, "pellorin-history");
        MigratePostgresHistory(*m_connection);
    } catch (const PgError& error) {
        throw HistoryErrorOf(error, m_name);
    } catch (const HistoryError& error) {
        // A HistoryError from migration keeps its kind (Newer, say) and gets the store's name put
        // in front.
        throw HistoryError(error.kind(), "shared history " + m_name + ": " + error.what());
    }
}

PostgresHistoryStore::~PostgresHistoryStore() = default;

// Runs work with the mutex held, so one member at a time uses the connection and m_ids. It returns
// whatever work returns, which is why write members return a dummy 0.
template <typename Work>
auto PostgresHistoryStore::Guarded(Work work)
{
    std::lock_guard lock(m_mutex);
    try {
        // Ids read in a lost transaction may not have been committed.
        return m_connection->Reconnecting(work, [this] { m_ids = {}; });
    } catch (const PgError& error) {
        // A failed attempt may have cached ids from a transaction that rolled back; emptying the
        // cache makes the next call look them up again.
        m_ids = {};
        throw HistoryErrorOf(error, m_name);
    }
}

CheckId PostgresHistoryStore::RecordCheck(const Check& check)
{
    return Guarded([&](PgConnection& db) {
        PgTransaction transaction(db);
        // With no source_key the insert cannot conflict, so the optional holds an id here.
        const CheckId id = *InsertCheck(db, &m_ids, check, std::nullopt);
        transaction.Commit();
        return id;
    });
}

void PostgresHistoryStore::RecordResults(CheckId check, std::span<const Result> results)
{
    // An empty batch returns before taking the lock or touching the server.
    if (results.empty())
        return;
    Guarded([&](PgConnection& db) {
        PgTransaction transaction(db);
        InsertResults(db, &m_ids, check, results);
        transaction.Commit();
        return 0;
    });
}

void RecordResultsIn(PgConnection& connection, CheckId check, std::span<const Result> results)
{
    // No cache is used here, so each site and keyword is looked up or inserted inside the caller's
    // transaction.
    InsertResults(connection, nullptr, check, results);
}

// The check row, its sites and all its results commit together, or nothing does.
bool PostgresHistoryStore::ImportCheck(const Check& check, std::span<const Result> results, const std::string& sourceKey)
{
    return Guarded([&](PgConnection& db) {
        PgTransaction transaction(db);
        const std::optional<CheckId> id = InsertCheck(db, &m_ids, check, sourceKey);
        // When the key conflicted, nothing was written, so returning before Commit loses nothing.
        if (!id)
            return false;
        InsertResults(db, &m_ids, *id, results);
        transaction.Commit();
        return true;
    });
}

void PostgresHistoryStore::EndCheck(CheckId check, UtcSeconds ended, history::CheckEnd end)
{
    // A single UPDATE, so no explicit transaction is opened.
    Guarded([&](PgConnection& db) {
        EndCheckIn(db, check, ended, end);
        return 0;
    });
}

CheckId RecordCheckIn(PgConnection& connection, const Check& check)
{
    return *InsertCheck(connection, nullptr, check, std::nullopt);
}

void EndCheckIn(PgConnection& connection, CheckId check, UtcSeconds ended, history::CheckEnd end)
{
    // An id no check has updates no row and raises no error.
    connection.Execute("UPDATE history_checks SET ended = $2, end_state = $3 WHERE id = $1",
        {static_cast<std::int64_t>(check), static_cast<std::int64_t>(ended), static_cast<int>(end)});
}

// Every check and its sites are read in one snapshot, so a check written in between cannot show up
// without its sites.
std::vector<Check> PostgresHistoryStore::Checks()
{
    return Guarded([&](PgConnection& db) {
        PgTransaction transaction(db);
        ReadOneState(db);
        const PgResult rows = db.Execute(Sql({"SELECT ", kCheckColumns, " FROM history_checks ORDER BY id"}));
        std::vector<Check> checks = ChecksOf(db, rows);
        transaction.Commit();
        return checks;
    });
}

std::optional<Check> PostgresHistoryStore::LastCheckOfSite(std::string_view site)
{
    return Guarded([&](PgConnection& db) -> std::optional<Check> {
        PgTransaction transaction(db);
        ReadOneState(db);
        // The check is the one with the highest id among those that list the site. max over no
        // rows is null, so an unknown or never-checked site yields no row and no check.
        const PgResult rows = db.Execute(Sql({"SELECT ", kCheckColumns, " FROM history_checks WHERE id = "
                                                                        "(SELECT max(check_id) FROM history_check_sites "
                                                                        "WHERE site_id = ",
                                                 kSiteOfKey, ")"}),
            {PgParam::Bytes(history::SiteKey(site))});
        std::vector<Check> checks = ChecksOf(db, rows);
        transaction.Commit();
        if (checks.empty())
            return std::nullopt;
        return std::move(checks.front());
    });
}

// Sites in the order they first appear across checks: by the earliest check listing them, then
// their position in it, then id. Sites no check lists are left out.
std::vector<Text> PostgresHistoryStore::Sites()
{
    return Guarded([&](PgConnection& db) {
        // A single statement sees one state, so no explicit transaction is needed.
        const PgResult rows = db.Execute(
            "SELECT s.domain FROM history_check_sites cs JOIN history_sites s ON s.id = cs.site_id "
            "GROUP BY s.id ORDER BY min(cs.check_id), min(cs.position), s.id");
        std::vector<Text> sites;
        for (int row = 0; row < rows.Rows(); ++row)
            sites.push_back(rows.Bytes(row, 0));
        return sites;
    });
}

std::vector<Text> PostgresHistoryStore::Keywords(std::string_view site)
{
    return Guarded([&](PgConnection& db) {
        // Only keywords with results for the site appear, ordered by their first result: earliest
        // check first, then earliest row.
        const PgResult rows = db.Execute(
            Sql({"SELECT k.keyword FROM history_results r JOIN history_keywords k ON k.id = r.keyword_id "
                 "WHERE r.site_id = ",
                kSiteOfKey, " GROUP BY k.id ORDER BY min(r.check_id), min(r.id)"}),
            {PgParam::Bytes(history::SiteKey(site))});
        std::vector<Text> keywords;
        for (int row = 0; row < rows.Rows(); ++row)
            keywords.push_back(rows.Bytes(row, 0));
        return keywords;
    });
}

// Only results with finished >= since are taken, so since 0 takes them all. Points are ordered by
// check, then by row.
std::vector<KeywordSeries> PostgresHistoryStore::Series(
    std::string_view site, std::optional<std::string_view> keyword, UtcSeconds since)
{
    return Guarded([&](PgConnection& db) {
        std::vector<KeywordSeries> series;
        const Text key = history::SiteKey(site);
        // With a keyword, since is bound as $3 because kKeywordOf takes $2; the other branch does
        // not use kKeywordOf, so since is $2 there.
        if (keyword) {
            const PgResult rows = db.Execute(
                Sql({"SELECT r.check_id, r.finished, r.rank, r.rank_cell, r.landing_page, r.page FROM history_results r "
                     "WHERE r.site_id = ",
                    kSiteOfKey, " AND r.keyword_id = ", kKeywordOf, " AND r.finished >= $3 ORDER BY r.check_id, r.id"}),
                {PgParam::Bytes(key), PgParam::Bytes(*keyword), static_cast<std::int64_t>(since)});
            // The series is named by the keyword as asked, not as stored.
            KeywordSeries one{Text(*keyword), {}};
            for (int row = 0; row < rows.Rows(); ++row)
                one.points.push_back(PointOf(rows, row));
            // A keyword with no points in the span gives an empty vector rather than an empty
            // series.
            if (!one.points.empty())
                series.push_back(std::move(one));
            return series;
        }
        const PgResult rows = db.Execute(
            Sql({"SELECT r.check_id, r.finished, r.rank, r.rank_cell, r.landing_page, r.page, r.keyword_id, k.keyword "
                 "FROM history_results r JOIN history_keywords k ON k.id = r.keyword_id WHERE r.site_id = ",
                kSiteOfKey, " AND r.finished >= $2 ORDER BY r.check_id, r.id"}),
            {PgParam::Bytes(key), static_cast<std::int64_t>(since)});
        // Maps keyword_id to its index in series. try_emplace adds an index only the first time an
        // id appears, so rows with keyword ids 9, 4, 9 give series for 9 and 4, in that order,
        // with two points under 9.
        std::unordered_map<std::int64_t, std::size_t> indexOfKeyword;
        for (int row = 0; row < rows.Rows(); ++row) {
            const auto [at, added] = indexOfKeyword.try_emplace(rows.Int(row, 6), series.size());
            if (added)
                series.push_back({rows.Bytes(row, 7), {}});
            series[at->second].points.push_back(PointOf(rows, row));
        }
        return series;
    });
}

std::optional<PreviousRank> PostgresHistoryStore::Previous(
    std::string_view site, std::string_view keyword, CheckId before)
{
    // One statement already reads one state of the tables, so no transaction is opened.
    return Guarded([&](PgConnection& db) { return PreviousIn(db, history::SiteKey(site), keyword, before); });
}

std::vector<std::optional<PreviousRank>> PostgresHistoryStore::Previous(
    std::string_view site, std::span<const Text> keywords, CheckId before)
{
    return Guarded([&](PgConnection& db) {
        std::vector<std::optional<PreviousRank>> previous(keywords.size());
        const Text key = history::SiteKey(site);
        // The statements for all keywords share one snapshot, so results written meanwhile are
        // left out of every answer alike.
        PgTransaction transaction(db);
        ReadOneState(db);
        // previous[k] answers keywords[k], and stays empty when that keyword has no earlier rank.
        for (std::size_t k = 0; k < keywords.size(); ++k)
            previous[k] = PreviousIn(db, key, keywords[k], before);
        transaction.Commit();
        return previous;
    });
}

} // namespace pellorin::shared
