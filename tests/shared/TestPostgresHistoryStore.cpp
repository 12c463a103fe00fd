// The shared history on a real PostgreSQL server of the test's own: what only a server store does
// (addresses and logins refused without their password, a server restarted under it, results
// written in a caller's transaction, tables of a newer program, the import of a SQLite file).
#include "history/SqliteHistoryStore.h"
#include "shared/HistoryImport.h"
#include "shared/OpenHistoryStore.h"
#include "shared/PostgresHistorySchema.h"
#include "shared/PostgresHistoryStore.h"

#include "TestDatabases.h"
#include "history/HistoryFixtures.h"

#include <gtest/gtest.h>

namespace pellorin::shared {
namespace {

using history::HistoryError;
using history::Result;
using history::test::Row;
using history::test::SingleSiteCheck;
using history::test::TemporaryFolder;
using postgres::PgConnection;
using test::FreshDatabase;
using test::PostgresServer;
using test::Server;

TEST(PostgresHistoryStore, AStoreThatCannotBeUsedIsToldWithoutItsPassword)
{
    const std::string url = FreshDatabase();
    struct Case {
        const char* name;
        std::string address;
    } cases[] = {
        {"WrongPassword", Server().Url(PostgresServer::kUser, "wrong-s3cret-for-tests")},
        {"UnknownUser", Server().Url("nobody", PostgresServer::kPassword)},
        {"NoSuchDatabase", Server().Url(PostgresServer::kUser, PostgresServer::kPassword, "nowhere")},
        {"NoServerThere",
            "postgresql://pellorin:s3cret-for-tests@/pellorin?host=/nonexistent-folder&connect_timeout=2"},
        {"NotAnAddress", "postgresql://pellorin:s3cret-for-tests@[bad/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            OpenHistoryStore(c.address);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& error) {
            EXPECT_EQ(error.kind(), HistoryError::Kind::Unreached) << error.what();
            EXPECT_EQ(std::string(error.what()).find("s3cret-for-tests"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("shared history"), std::string::npos) << error.what();
        }
    }
}

TEST(PostgresHistoryStore, GoesOnAfterTheServerRestartedBetweenTwoStatements)
{
    PostgresHistoryStore store(FreshDatabase());
    const CheckId check = store.RecordCheck(SingleSiteCheck("s", 100));
    Server().Stop();
    Server().Start();
    store.RecordResults(check, std::vector<Result>{Row("s", "k", "3", 101)});
    Server().Stop();
    Server().Start();
    EXPECT_EQ(store.Previous("s", "k", check + 1)->rank, "3");
    EXPECT_EQ(store.Checks().at(0).results, 1);
}

// The work queue records a job's results in the transaction that completes the job: they are kept
// or dropped with it.
TEST(PostgresHistoryStore, RecordsResultsInsideACallersTransaction)
{
    const std::string url = FreshDatabase();
    PostgresHistoryStore store(url);
    const CheckId check = store.RecordCheck(SingleSiteCheck("s", 100));
    PgConnection caller(url);
    {
        postgres::PgTransaction dropped(caller);
        RecordResultsIn(caller, check, std::vector<Result>{Row("S", "gone", "1", 101)});
    }
    {
        postgres::PgTransaction kept(caller);
        RecordResultsIn(caller, check, std::vector<Result>{Row("S", "kept", "2", 102), Row("s", "new", "-", 102, "", "none")});
        EXPECT_TRUE(store.Keywords("s").empty()); // not seen before the caller commits
        kept.Commit();
    }
    EXPECT_EQ(store.Keywords("s"), (std::vector<Text>{"kept", "new"}));
    EXPECT_EQ(store.Checks().at(0).results, 2);
    EXPECT_EQ(store.Previous("s", "new", check + 1)->rank, "-");
}

TEST(PostgresHistoryStore, LeavesTablesOfANewerProgramAsTheyAreAndSharesTheVersionsTable)
{
    const std::string url = FreshDatabase();
    {
        PgConnection db(url);
        db.Execute("CREATE TABLE pellorin_versions(part text PRIMARY KEY, version integer NOT NULL)");
        db.Execute("INSERT INTO pellorin_versions VALUES ('queue', 7)");
    }
    { PostgresHistoryStore first(url); }
    PgConnection db(url);
    EXPECT_EQ(db.Execute("SELECT version FROM pellorin_versions WHERE part = 'queue'").Int(0, 0), 7);
    EXPECT_EQ(db.Execute("SELECT version FROM pellorin_versions WHERE part = 'history'").Int(0, 0),
        kPostgresHistoryVersion);

    db.Execute("UPDATE pellorin_versions SET version = 99 WHERE part = 'history'");
    try {
        PostgresHistoryStore newer(url);
        ADD_FAILURE() << "opened";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.kind(), HistoryError::Kind::Newer) << error.what();
    }
    EXPECT_EQ(db.Execute("SELECT version FROM pellorin_versions WHERE part = 'history'").Int(0, 0), 99);
}

TEST(HistoryImport, CopiesAFileOnceWithItsChecksAndRows)
{
    TemporaryFolder folder;
    const auto file = folder / "history.sqlite";
    const Text keyword = "\xca\xd6\xbb\xfa";
    {
        history::SqliteHistoryStore sqlite(file);
        history::Check multi = SingleSiteCheck("b.example", 100);
        multi.mode = history::CheckMode::MultiSite;
        multi.sites = {"b.example", "A.example"};
        multi.settings = "threads=2\xb0\xa1";
        const CheckId one = sqlite.RecordCheck(multi);
        sqlite.RecordResults(one,
            std::vector<Result>{Row("b.example", keyword, "3", 101, "http://b.example/x"),
                Row("A.example", keyword, "-", 101, "", "blocked")});
        sqlite.EndCheck(one, 110, history::CheckEnd::Finished);
        const CheckId two = sqlite.RecordCheck(SingleSiteCheck("a.EXAMPLE", 200));
        sqlite.RecordResults(two, std::vector<Result>{Row("a.EXAMPLE", keyword, "07", 201)});
        sqlite.RecordCheck(SingleSiteCheck("empty.example", 300)); // a check without rows is a check all the same
    }
    const std::string url = FreshDatabase();
    {
        // The shared store has a check of its own already.
        PostgresHistoryStore store(url);
        store.RecordCheck(SingleSiteCheck("a.example", 50));
    }

    const ImportCounts first = ImportHistoryFile(file, url);
    EXPECT_EQ(first.checks, 3);
    EXPECT_EQ(first.results, 3);
    EXPECT_EQ(first.already, 0);
    const ImportCounts again = ImportHistoryFile(file, url);
    EXPECT_EQ(again.checks, 0);
    EXPECT_EQ(again.results, 0);
    EXPECT_EQ(again.already, 3);

    PostgresHistoryStore store(url);
    const auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[1].started, 100);
    EXPECT_EQ(checks[1].ended, 110);
    EXPECT_EQ(checks[1].end, history::CheckEnd::Finished);
    EXPECT_EQ(checks[1].mode, history::CheckMode::MultiSite);
    EXPECT_EQ(checks[1].settings, "threads=2\xb0\xa1");
    EXPECT_EQ(checks[1].sites, (std::vector<Text>{"b.example", "a.example"})); // the store's first spelling
    EXPECT_EQ(checks[1].results, 2);
    EXPECT_EQ(checks[3].sites, std::vector<Text>{"empty.example"});
    const auto series = store.Series("A.example", std::string_view(keyword));
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].page, "blocked");
    EXPECT_EQ(series[0].points[1].rank, "07");
    EXPECT_EQ(series[0].points[1].time, 201);
    EXPECT_EQ(store.Series("b.example", std::nullopt).at(0).points.at(0).landingPage, "http://b.example/x");
}

TEST(HistoryImport, RefusesWhatItCannotCopy)
{
    TemporaryFolder folder;
    EXPECT_THROW(ImportHistoryFile(folder / "missing.sqlite", FreshDatabase()), HistoryError);
    { history::SqliteHistoryStore sqlite(folder / "h.sqlite"); }
    try {
        ImportHistoryFile(folder / "h.sqlite", (folder / "other.sqlite").string());
        ADD_FAILURE() << "imported into a file";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.kind(), HistoryError::Kind::Unreached);
    }
}

} // namespace
} // namespace pellorin::shared
