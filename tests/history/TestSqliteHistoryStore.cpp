/*
 * Drives SqliteHistoryStore against real files in temporary folders. It records checks and their
 * result rows, then reads them back as check lists, per-keyword series and previous answers. It
 * also looks at the file directly through sqlite3, asking with AskFile and writing with
 * ExecuteOnFile. Older layouts are built from SQL text and reopened, to see that the upgrade keeps
 * their rows and joins sites that differ only in ASCII letter case. Refused files, a page limit
 * that fills the disk, and the default path chosen from environment variables cover failure and
 * setup, and results are always written under an id that RecordCheck returned.
 */
#include "history/HistorySchema.h"
#include "history/SqliteHistoryStore.h"

#include "history/HistoryFixtures.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

namespace pellorin::history {
namespace {

using test::ReadBytes;
using test::Row;
using test::SingleSiteCheck;
using test::TemporaryFolder;
using test::WriteBytes;

// Previous counts only checks whose id is below its last argument, so the largest CheckId lets
// every recorded check count, as if asked before a check not made yet.
constexpr CheckId kNoCheckYet = std::numeric_limits<CheckId>::max();

// A question to the file itself, past the store: the first column of the first row.
std::string AskFile(const std::filesystem::path& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Opened read-only so that asking never writes to the file under test.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Kept when the statement fails to prepare or yields no row, so a wrong query shows up as a
    // mismatched value instead of stopping the test.
    std::string answer = "(error)";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// Runs one or more statements through sqlite3_exec on a read-write connection; sqlite3_open makes
// the file when it is missing, which is how the older layouts and the other program's database are
// built from nothing.
void ExecuteOnFile(const std::filesystem::path& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // Copied before sqlite3_free releases it, so the assertion below can still print the message
    // after the connection is closed.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << message;
}

// Takes the rank cells of a series in point order, so a whole series compares as one list of
// strings.
std::vector<std::string> Ranks(const KeywordSeries& series)
{
    std::vector<std::string> ranks;
    for (const SeriesPoint& point : series.points)
        ranks.push_back(point.rank);
    return ranks;
}

TEST(SqliteHistoryStore, MakesANewFileWithItsFolderInWalModeAtTheCurrentVersion)
{
    TemporaryFolder folder;
    // Neither a nor b exists yet: the store has to make the folders before it can make the file.
    const auto path = folder / "a/b/history.sqlite";
    { SqliteHistoryStore store(path); }
    // Asked after the store's block has ended, so the file is read as the closed store left it.
    EXPECT_EQ(AskFile(path, "PRAGMA user_version"), std::to_string(kHistoryVersion));
    EXPECT_EQ(AskFile(path, "PRAGMA application_id"), std::to_string(kHistoryApplicationId));
    EXPECT_EQ(AskFile(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(AskFile(path, "SELECT count(*) FROM sqlite_master WHERE name = 'results_by_series'"), "1");
    // Opening it again changes nothing.
    { SqliteHistoryStore store(path); }
    EXPECT_EQ(AskFile(path, "PRAGMA user_version"), std::to_string(kHistoryVersion));
}

TEST(SqliteHistoryStore, KeepsChecksAndTheirRowsAsGiven)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    const Text keyword = "\xca\xd6\xbb\xfa"; // GBK bytes stay as they are

    Check multi = SingleSiteCheck("a.example", 1000);
    multi.mode = CheckMode::MultiSite;
    // Sites given out of order must come back in that order from Checks and Sites, not sorted.
    multi.sites = {"b.example", "a.example"};
    CheckId first = store.RecordCheck(multi);
    store.RecordResults(first,
        std::vector<Result>{Row("b.example", keyword, "3", 1001), Row("a.example", keyword, "-", 1001, "", "blocked")});
    // Only the first check is ended; the second stays open to show Unfinished with no end time.
    store.EndCheck(first, 1010, CheckEnd::Stopped);

    CheckId second = store.RecordCheck(SingleSiteCheck("a.example", 2000));
    store.RecordResults(second,
        std::vector<Result>{Row("a.example", keyword, "08", 2001, "http://a.example/x"), Row("a.example", "", "12", 2002)});

    auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].id, first);
    EXPECT_EQ(checks[0].mode, CheckMode::MultiSite);
    EXPECT_EQ(checks[0].sites, (std::vector<Text>{"b.example", "a.example"}));
    EXPECT_EQ(checks[0].end, CheckEnd::Stopped);
    EXPECT_EQ(checks[0].ended, 1010);
    // results counts the rows recorded under the check: the b.example row and the a.example row,
    // 2.
    EXPECT_EQ(checks[0].results, 2);
    EXPECT_EQ(checks[0].searchBase, "http://127.0.0.1/s?wd=");
    EXPECT_EQ(checks[0].settings, "threads=4");
    EXPECT_EQ(checks[1].end, CheckEnd::Unfinished);
    EXPECT_EQ(checks[1].ended, std::nullopt);

    // The b.example row of the same check stays out, leaving one point from each check of
    // a.example.
    auto series = store.Series("a.example", keyword);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].keyword, keyword);
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].rank, "-");
    EXPECT_EQ(series[0].points[0].page, "blocked");
    EXPECT_EQ(series[0].points[0].check, first);
    EXPECT_EQ(series[0].points[1].rank, "08"); // the cell, not its number
    EXPECT_EQ(series[0].points[1].landingPage, "http://a.example/x");
    EXPECT_EQ(series[0].points[1].time, 2001);

    // Each site appears once, in the order first written: b.example came before a.example in the
    // first check.
    EXPECT_EQ(store.Sites(), (std::vector<Text>{"b.example", "a.example"}));
    EXPECT_EQ(store.Keywords("a.example"), (std::vector<Text>{keyword, ""}));
    EXPECT_EQ(store.LastCheckOfSite("a.example")->id, second);
    // b.example was only in the first check, so the second check, of a.example alone, is not its
    // last.
    EXPECT_EQ(store.LastCheckOfSite("b.example")->id, first);
    EXPECT_EQ(store.LastCheckOfSite("c.example"), std::nullopt);
    // nullopt asks for every keyword of the site; unknown sites and keywords give an empty list,
    // not an error.
    EXPECT_TRUE(store.Series("c.example", std::nullopt).empty());
    EXPECT_TRUE(store.Series("a.example", std::string_view("unknown")).empty());
}

TEST(SqliteHistoryStore, SeriesOfASiteKeepsKeywordsInTheOrderOfTheirFirstCheckAndStartsAtSince)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    CheckId one = store.RecordCheck(SingleSiteCheck("s", 100));
    store.RecordResults(one, std::vector<Result>{Row("s", "b", "1", 100), Row("s", "a", "2", 101)});
    CheckId two = store.RecordCheck(SingleSiteCheck("s", 200));
    store.RecordResults(two, std::vector<Result>{Row("s", "c", "3", 200), Row("s", "a", "-", 201), Row("s", "b", "4", 202)});

    // Keywords come in order of first appearance: b and a from the first check, then c, new in the
    // second.
    auto all = store.Series("s", std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].keyword, "b");
    EXPECT_EQ(all[1].keyword, "a");
    EXPECT_EQ(all[2].keyword, "c");
    EXPECT_EQ(Ranks(all[0]), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(Ranks(all[1]), (std::vector<std::string>{"2", "-"}));

    // From 200 on, only the second check's rows count (times 200 to 202), and the order starts
    // over from them: c, a, b, with a holding just its "-".
    auto since = store.Series("s", std::nullopt, 200);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0].keyword, "c");
    EXPECT_EQ(Ranks(since[1]), (std::vector<std::string>{"-"}));
}

TEST(SqliteHistoryStore, PreviousIsTheLatestEarlierCheckThatHadTheEnginesAnswer)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    CheckId one = store.RecordCheck(SingleSiteCheck("s", 100));
    store.RecordResults(one,
        std::vector<Result>{Row("s", "k", "8", 101), Row("s", "only-first", "-", 102), Row("s", "j", "4", 103),
            Row("s", "n", "3", 104)});
    // The k row of the other site in the second check must never become an answer for s.
    CheckId two = store.RecordCheck(SingleSiteCheck("s", 200));
    store.RecordResults(two,
        std::vector<Result>{Row("s", "k", "5", 201), Row("other", "k", "1", 201),
            Row("s", "j", "-", 202, "", "blocked"), Row("s", "n", "-", 203, "", "none")});
    CheckId three = store.RecordCheck(SingleSiteCheck("s", 300));
    store.RecordResults(three,
        std::vector<Result>{Row("s", "k", "2", 301), Row("s", "j", "-", 302, "", "failed"),
            Row("s", "j", "-", 303, "", "unrecognised")});

    // An empty rank means no earlier answer is expected, and time is then not compared.
    struct Case {
        const char* name;
        Text site, keyword;
        CheckId before;
        std::optional<Text> rank;
        UtcSeconds time;
    } cases[] = {
        {"BeforeTheThird", "s", "k", three, "5", 201},
        {"BeforeTheSecond", "s", "k", two, "8", 101},
        {"BeforeTheFirst", "s", "k", one, std::nullopt, 0},
        {"AfterEveryCheck", "s", "k", kNoCheckYet, "2", 301},
        {"SkipsChecksWithoutTheRow", "s", "only-first", three, "-", 102},
        // A blocked, failed or unrecognised page says nothing of the site: the answer before it counts.
        {"PassesOverChecksWithoutTheEnginesAnswer", "s", "j", kNoCheckYet, "4", 103},
        {"APageThatFoundNothingIsAnAnswer", "s", "n", kNoCheckYet, "-", 203},
        {"SiteInOtherLetterCase", "S", "k", three, "5", 201},
        {"OtherSitesDoNotCount", "other", "only-first", kNoCheckYet, std::nullopt, 0},
        {"UnknownSite", "nowhere", "k", kNoCheckYet, std::nullopt, 0},
        {"UnknownKeyword", "s", "nothing", kNoCheckYet, std::nullopt, 0},
    };
    // Traced for j: the third check holds only failed and unrecognised pages and the second a
    // blocked one, so the answer is the first check's 4 at 103; n's "-" at 203 counts because its
    // page was none, an answer of the engine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto previous = store.Previous(c.site, c.keyword, c.before);
        ASSERT_EQ(previous.has_value(), c.rank.has_value());
        if (previous) {
            EXPECT_EQ(previous->rank, *c.rank);
            EXPECT_EQ(previous->time, c.time);
        }
        // Many at once give the same.
        const std::vector<Text> keywords{c.keyword, c.keyword};
        // The list form answers each keyword in the order given, duplicates included, so index 1
        // must match the single answer.
        auto many = store.Previous(c.site, keywords, c.before);
        ASSERT_EQ(many.size(), 2u);
        EXPECT_EQ(many[1].has_value(), c.rank.has_value());
        if (many[1]) {
            EXPECT_EQ(many[1]->rank, *c.rank);
        }
    }
}

// The first version of the file, as the first program that kept history wrote it: two checks of
// one site written in two letter cases, which that version kept as two sites.
constexpr const char* kVersion1File = R"sql(
CREATE TABLE checks(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, ended INTEGER,
    end_state INTEGER NOT NULL DEFAULT 0, mode INTEGER NOT NULL, search_base BLOB NOT NULL, settings BLOB NOT NULL,
    result_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sites(id INTEGER PRIMARY KEY, domain BLOB NOT NULL UNIQUE);
CREATE TABLE keywords(id INTEGER PRIMARY KEY, keyword BLOB NOT NULL UNIQUE);
CREATE TABLE check_sites(check_id INTEGER NOT NULL REFERENCES checks(id), position INTEGER NOT NULL,
    site_id INTEGER NOT NULL REFERENCES sites(id), PRIMARY KEY(check_id, position)) WITHOUT ROWID;
CREATE TABLE results(check_id INTEGER NOT NULL REFERENCES checks(id), site_id INTEGER NOT NULL REFERENCES sites(id),
    keyword_id INTEGER NOT NULL REFERENCES keywords(id), rank INTEGER, rank_cell BLOB, landing_page BLOB NOT NULL,
    page TEXT NOT NULL, finished INTEGER NOT NULL);
INSERT INTO checks VALUES(1, 100, 110, 1, 0, CAST('http://127.0.0.1/s?wd=' AS BLOB), CAST('threads=1' AS BLOB), 2),
    (2, 150, 160, 1, 0, CAST('http://127.0.0.1/s?wd=' AS BLOB), CAST('threads=1' AS BLOB), 1);
INSERT INTO sites VALUES(1, CAST('old.example' AS BLOB)), (2, CAST('Old.EXAMPLE' AS BLOB));
INSERT INTO keywords VALUES(1, CAST('k' AS BLOB)), (2, CAST('j' AS BLOB));
INSERT INTO check_sites VALUES(1, 0, 1), (2, 0, 2);
INSERT INTO results VALUES(1, 1, 1, 7, NULL, CAST('http://old.example/' AS BLOB), 'ok', 105),
    (1, 1, 2, NULL, CAST('-' AS BLOB), CAST('' AS BLOB), 'none', 106),
    (2, 2, 1, 5, NULL, CAST('http://old.example/' AS BLOB), 'ok', 155);
PRAGMA application_id = 1263552590;
PRAGMA user_version = 1;
)sql";

// The second version: the first with the indexes of series.
constexpr const char* kVersion2Step = R"sql(
CREATE INDEX results_by_series ON results(site_id, keyword_id, check_id);
CREATE INDEX check_sites_by_site ON check_sites(site_id, check_id);
PRAGMA user_version = 2;
)sql";

TEST(SqliteHistoryStore, BringsAnOlderFileUpToDateKeepingItsRowsAndJoiningItsSites)
{
    // Both older versions must reach the current one; version 1 has none of the series indexes
    // that version 2 adds.
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        TemporaryFolder folder;
        const auto path = folder / "history.sqlite";
        ExecuteOnFile(path, kVersion1File);
        if (version == 2)
            ExecuteOnFile(path, kVersion2Step);

        SqliteHistoryStore store(path);
        EXPECT_EQ(AskFile(path, "PRAGMA user_version"), std::to_string(kHistoryVersion));
        EXPECT_EQ(AskFile(path, "SELECT count(*) FROM sqlite_master WHERE name = 'results_by_series'"), "1");
        // The two spellings are one site now, shown as first written, with the rows of both.
        EXPECT_EQ(store.Sites(), std::vector<Text>{"old.example"});
        EXPECT_EQ(store.Checks().at(1).sites, std::vector<Text>{"old.example"});
        // Asked in a third spelling: k gets version 1's integer rank 7 from check 1 and 5 from
        // check 2, which was filed under Old.EXAMPLE, while j shows its stored cell "-".
        auto series = store.Series("OLD.example", std::nullopt);
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(Ranks(series[0]), (std::vector<std::string>{"7", "5"}));
        EXPECT_EQ(series[0].points[0].landingPage, "http://old.example/");
        EXPECT_EQ(Ranks(series[1]), (std::vector<std::string>{"-"}));
        // end_state 1 in the old rows reads as Finished.
        EXPECT_EQ(store.Checks().at(0).end, CheckEnd::Finished);
        EXPECT_EQ(store.LastCheckOfSite("old.example")->id, 2);

        // And it takes new checks after the old ones, in any letter case.
        CheckId next = store.RecordCheck(SingleSiteCheck("old.Example", 200));
        // Ids go on after the highest old check id, 2.
        EXPECT_EQ(next, 3);
        // Before check 3, the latest answer for k is check 2's 5, found through the joined site.
        EXPECT_EQ(store.Previous("old.Example", "k", next)->rank, "5");
        store.RecordResults(next, std::vector<Result>{Row("old.Example", "k", "3", 201)});
        EXPECT_EQ(store.Previous("old.example", "k", kNoCheckYet)->rank, "3");
        EXPECT_EQ(store.Sites(), std::vector<Text>{"old.example"});
    }
}

TEST(SqliteHistoryStore, ASiteIsOneSiteWhateverTheCaseOfItsAsciiLetters)
{
    TemporaryFolder folder;
    const Text chinese = "\xd6\xd0\xce\xc4.example"; // GBK bytes are kept as written
    {
        SqliteHistoryStore store(folder / "history.sqlite");
        Check multi = SingleSiteCheck("example.com", 100);
        multi.mode = CheckMode::MultiSite;
        multi.sites = {"example.com", chinese};
        CheckId one = store.RecordCheck(multi);
        store.RecordResults(one, std::vector<Result>{Row("example.com", "k", "4", 101), Row(chinese, "k", "1", 101)});
    }
    // Another program opening the file (no ids remembered) finds it by any spelling.
    SqliteHistoryStore store(folder / "history.sqlite");
    // Recorded in another letter case, the check must join the existing site instead of adding a
    // third.
    CheckId two = store.RecordCheck(SingleSiteCheck("Example.COM", 200));
    EXPECT_EQ(store.Previous("Example.COM", "k", two)->rank, "4");
    store.RecordResults(two, std::vector<Result>{Row("Example.COM", "k", "2", 201)});
    // Sites keeps the spelling first written, example.com, even after rows arrive as Example.COM.
    EXPECT_EQ(store.Sites(), (std::vector<Text>{"example.com", chinese}));
    EXPECT_EQ(store.Keywords("EXAMPLE.com"), std::vector<Text>{"k"});
    auto series = store.Series("EXAMPLE.com", std::string_view("k"));
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(Ranks(series[0]), (std::vector<std::string>{"4", "2"}));
    EXPECT_EQ(store.LastCheckOfSite("example.COM")->id, two);
    EXPECT_EQ(store.Checks().at(1).sites, std::vector<Text>{"example.com"});
    // Folding also reaches the ASCII letters after the GBK bytes: the upper-case suffix still
    // finds the site.
    EXPECT_EQ(store.Series("\xd6\xd0\xce\xc4.EXAMPLE", std::nullopt).size(), 1u);
}

// Every file the store refuses stays byte for byte as it was.
TEST(SqliteHistoryStore, RefusesFilesItCannotUseAndLeavesThemAsTheyWere)
{
    TemporaryFolder folder;
    const auto good = folder / "good.sqlite";
    {
        SqliteHistoryStore store(good);
        CheckId id = store.RecordCheck(SingleSiteCheck("s", 1));
        store.RecordResults(id, std::vector<Result>{Row("s", "k", "1", 1)});
    }
    // Moves the write-ahead log into the main file, so the bytes read next hold the whole
    // database.
    ExecuteOnFile(good, "PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string goodBytes = ReadBytes(good);
    // More than 4096 bytes, so the overwrite below leaves later pages in place.
    ASSERT_GT(goodBytes.size(), 4096u);

    // Bytes 0 to 99, the SQLite file header, stay intact, so the file still opens as a database
    // and only its schema fails.
    std::string damagedSchema = goodBytes;
    std::fill(damagedSchema.begin() + 100, damagedSchema.begin() + 4096, '\xff'); // the page of table definitions

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        HistoryError::Kind kind;
    } cases[] = {
        {"Text", [](auto& p) { WriteBytes(p, "keyword,rank\r\nphone,3\r\n"); }, HistoryError::Kind::Corrupt},
        {"DamagedSchema", [&](auto& p) { WriteBytes(p, damagedSchema); }, HistoryError::Kind::Corrupt},
        {"AnotherProgramsDatabase", [](auto& p) { ExecuteOnFile(p, "CREATE TABLE notes(text TEXT)"); },
            HistoryError::Kind::Corrupt},
        {"NewerVersion",
            [&](auto& p) {
                WriteBytes(p, goodBytes);
                // One past the current version; the file is otherwise the good one, so only the
                // version causes the refusal.
                ExecuteOnFile(p, ("PRAGMA user_version = " + std::to_string(kHistoryVersion + 1)).c_str());
            },
            HistoryError::Kind::Newer},
        {"AFolder", [](auto& p) { std::filesystem::create_directory(p); }, HistoryError::Kind::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        c.make(path);
        // A folder has no bytes to compare, and the comparison after the attempt is skipped for
        // it.
        const std::string before = std::filesystem::is_regular_file(path) ? ReadBytes(path) : "";
        try {
            SqliteHistoryStore store(path);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            // Every error must name the file it refused.
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(ReadBytes(path), before);
        }
    }
}

TEST(SqliteHistoryStore, AFullDiskKeepsWhatWasCommitted)
{
    TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    { SqliteHistoryStore make(path); }
    // Pages of a freshly made file, measured before the limited store opens it.
    const long long pages = std::stoll(AskFile(path, "PRAGMA page_count"));

    // Two pages of room: enough for the first row, not for 2000 rows with long landing pages.
    SqliteHistoryStore store(path, {.busyTimeoutMs = 1000, .maxPageCount = pages + 2});
    CheckId id = store.RecordCheck(SingleSiteCheck("s", 1));
    store.RecordResults(id, std::vector<Result>{Row("s", "kept", "1", 2)});
    std::vector<Result> tooMany;
    for (int k = 0; k < 2000; ++k)
        tooMany.push_back(Row("s", "keyword " + std::to_string(k), "5", 3, "http://s/a-long-landing-page"));
    try {
        // A failed batch leaves none of its rows behind; the series below still holds only kept.
        store.RecordResults(id, tooMany);
        FAIL() << "wrote past the limit";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.kind(), HistoryError::Kind::Full) << error.what();
    }
    auto series = store.Series("s", std::nullopt);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].keyword, "kept");
    // What fits is still taken: the ids of the rolled-back batch are not reused from memory.
    store.RecordResults(id, std::vector<Result>{Row("s", "keyword 1", "2", 4)});
    EXPECT_EQ(store.Series("s", std::string_view("keyword 1")).size(), 1u);
}

TEST(SqliteHistoryStore, DefaultPathIsInTheUsersDataFolder)
{
    {
        // A set XDG_DATA_HOME is used directly, with the program's folder and the file name
        // appended.
        const pellorin::test::ScopedEnvironment data("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(DefaultHistoryPath(), "/data/home/KorrimPellorin/history.sqlite");
    }
    // An empty XDG_DATA_HOME counts as unset, so the path falls back under HOME/.local/share.
    const pellorin::test::ScopedEnvironment home("HOME", "/home/someone");
    const pellorin::test::ScopedEnvironment data("XDG_DATA_HOME", "");
    EXPECT_EQ(DefaultHistoryPath(), "/home/someone/.local/share/KorrimPellorin/history.sqlite");
}

} // namespace
} // namespace pellorin::history
