// What every history store does alike, run on the SQLite file and on the shared PostgreSQL store:
// checks and their rows as given, series, previous ranks that pass over checks without the engine's
// answer, sites in any letter case, GBK bytes kept, another program seeing what one wrote.
#include "history/SqliteHistoryStore.h"
#include "shared/OpenHistoryStore.h"

#include "TestDatabases.h"
#include "history/HistoryFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace pellorin::shared {
namespace {

using history::Check;
using history::CheckEnd;
using history::CheckId;
using history::Text;
using history::CheckMode;
using history::HistoryStore;
using history::KeywordSeries;
using history::Result;
using history::test::Row;
using history::test::SingleSiteCheck;
using history::test::TemporaryFolder;

constexpr CheckId kNoCheckYet = std::numeric_limits<CheckId>::max();

// A place for a history: the address both fronts would be given.
struct SqliteKind {
    TemporaryFolder folder;
    std::string Address() const { return (folder.Path() / "history.sqlite").string(); }
};

struct PostgresKind {
    std::string url = test::FreshDatabase();
    std::string Address() const { return url; }
};

template <typename Kind>
class HistoryStores : public ::testing::Test {
protected:
    std::unique_ptr<HistoryStore> Open() const { return OpenHistoryStore(kind.Address()); }

    Kind kind;
};

using Kinds = ::testing::Types<SqliteKind, PostgresKind>;
class KindNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, SqliteKind> ? "Sqlite" : "Postgres";
    }
};
TYPED_TEST_SUITE(HistoryStores, Kinds, KindNames);

std::vector<std::string> Ranks(const KeywordSeries& series)
{
    std::vector<std::string> ranks;
    for (const auto& point : series.points)
        ranks.push_back(point.rank);
    return ranks;
}

TYPED_TEST(HistoryStores, KeepChecksAndTheirRowsAsGiven)
{
    auto store = this->Open();
    const Text keyword = "\xca\xd6\xbb\xfa"; // GBK bytes stay as they are
    const Text odd = std::string("\x80\x00\xff\\\t\n", 6); // and so do bytes no text encoding would keep

    Check multi = SingleSiteCheck("a.example", 1000);
    multi.mode = CheckMode::MultiSite;
    multi.sites = {"b.example", "a.example"};
    multi.settings = odd;
    const CheckId first = store->RecordCheck(multi);
    store->RecordResults(first,
        std::vector<Result>{Row("b.example", keyword, "3", 1001), Row("a.example", keyword, "-", 1001, "", "blocked")});
    store->EndCheck(first, 1010, CheckEnd::Stopped);

    const CheckId second = store->RecordCheck(SingleSiteCheck("a.example", 2000));
    store->RecordResults(second,
        std::vector<Result>{Row("a.example", keyword, "08", 2001, "http://a.example/\xb0\xa1"), Row("a.example", odd, "12", 2002)});
    EXPECT_GT(second, first);

    const auto checks = store->Checks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].id, first);
    EXPECT_EQ(checks[0].mode, CheckMode::MultiSite);
    EXPECT_EQ(checks[0].sites, (std::vector<Text>{"b.example", "a.example"}));
    EXPECT_EQ(checks[0].end, CheckEnd::Stopped);
    EXPECT_EQ(checks[0].ended, 1010);
    EXPECT_EQ(checks[0].results, 2);
    EXPECT_EQ(checks[0].searchBase, "http://127.0.0.1/s?wd=");
    EXPECT_EQ(checks[0].settings, odd);
    EXPECT_EQ(checks[1].end, CheckEnd::Unfinished);
    EXPECT_EQ(checks[1].ended, std::nullopt);
    EXPECT_EQ(checks[1].mode, CheckMode::SingleSite);

    const auto series = store->Series("a.example", keyword);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].keyword, keyword);
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].rank, "-");
    EXPECT_EQ(series[0].points[0].page, "blocked");
    EXPECT_EQ(series[0].points[0].check, first);
    EXPECT_EQ(series[0].points[1].rank, "08"); // the cell, not its number
    EXPECT_EQ(series[0].points[1].landingPage, "http://a.example/\xb0\xa1");
    EXPECT_EQ(series[0].points[1].time, 2001);

    EXPECT_EQ(store->Sites(), (std::vector<Text>{"b.example", "a.example"}));
    EXPECT_EQ(store->Keywords("a.example"), (std::vector<Text>{keyword, odd}));
    EXPECT_EQ(store->LastCheckOfSite("a.example")->id, second);
    EXPECT_EQ(store->LastCheckOfSite("b.example")->id, first);
    EXPECT_EQ(store->LastCheckOfSite("c.example"), std::nullopt);
    EXPECT_TRUE(store->Series("c.example", std::nullopt).empty());
    EXPECT_TRUE(store->Series("a.example", std::string_view("unknown")).empty());
    EXPECT_TRUE(store->Keywords("c.example").empty());

    // Another program opening the same history sees it all.
    auto other = this->Open();
    EXPECT_EQ(other->Checks().size(), 2u);
    EXPECT_EQ(other->Series("a.example", std::string_view(odd)).at(0).points.at(0).rank, "12");
}

TYPED_TEST(HistoryStores, SeriesOfASiteKeepsKeywordsInTheOrderOfTheirFirstCheckAndStartsAtSince)
{
    auto store = this->Open();
    const CheckId one = store->RecordCheck(SingleSiteCheck("s", 100));
    store->RecordResults(one, std::vector<Result>{Row("s", "b", "1", 100), Row("s", "a", "2", 101)});
    const CheckId two = store->RecordCheck(SingleSiteCheck("s", 200));
    store->RecordResults(two, std::vector<Result>{Row("s", "c", "3", 200), Row("s", "a", "-", 201), Row("s", "b", "4", 202)});

    const auto all = store->Series("s", std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].keyword, "b");
    EXPECT_EQ(all[1].keyword, "a");
    EXPECT_EQ(all[2].keyword, "c");
    EXPECT_EQ(Ranks(all[0]), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(Ranks(all[1]), (std::vector<std::string>{"2", "-"}));
    EXPECT_EQ(store->Keywords("s"), (std::vector<Text>{"b", "a", "c"}));

    const auto since = store->Series("s", std::nullopt, 200);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0].keyword, "c");
    EXPECT_EQ(Ranks(since[1]), (std::vector<std::string>{"-"}));
}

TYPED_TEST(HistoryStores, PreviousIsTheLatestEarlierCheckThatHadTheEnginesAnswer)
{
    auto store = this->Open();
    const CheckId one = store->RecordCheck(SingleSiteCheck("s", 100));
    store->RecordResults(one,
        std::vector<Result>{Row("s", "k", "8", 101), Row("s", "only-first", "-", 102), Row("s", "j", "4", 103),
            Row("s", "n", "3", 104)});
    const CheckId two = store->RecordCheck(SingleSiteCheck("s", 200));
    store->RecordResults(two,
        std::vector<Result>{Row("s", "k", "5", 201), Row("other", "k", "1", 201),
            Row("s", "j", "-", 202, "", "blocked"), Row("s", "n", "-", 203, "", "none")});
    const CheckId three = store->RecordCheck(SingleSiteCheck("s", 300));
    store->RecordResults(three,
        std::vector<Result>{Row("s", "k", "2", 301), Row("s", "j", "-", 302, "", "failed"),
            Row("s", "j", "-", 303, "", "unrecognised")});

    struct Case {
        const char* name;
        Text site, keyword;
        CheckId before;
        std::optional<Text> rank;
        history::UtcSeconds time;
    } cases[] = {
        {"BeforeTheThird", "s", "k", three, "5", 201},
        {"BeforeTheSecond", "s", "k", two, "8", 101},
        {"BeforeTheFirst", "s", "k", one, std::nullopt, 0},
        {"AfterEveryCheck", "s", "k", kNoCheckYet, "2", 301},
        {"SkipsChecksWithoutTheRow", "s", "only-first", three, "-", 102},
        {"PassesOverChecksWithoutTheEnginesAnswer", "s", "j", kNoCheckYet, "4", 103},
        {"APageThatFoundNothingIsAnAnswer", "s", "n", kNoCheckYet, "-", 203},
        {"SiteInOtherLetterCase", "S", "k", three, "5", 201},
        {"OtherSitesDoNotCount", "other", "only-first", kNoCheckYet, std::nullopt, 0},
        {"UnknownSite", "nowhere", "k", kNoCheckYet, std::nullopt, 0},
        {"UnknownKeyword", "s", "nothing", kNoCheckYet, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previous = store->Previous(c.site, c.keyword, c.before);
        ASSERT_EQ(previous.has_value(), c.rank.has_value());
        if (previous) {
            EXPECT_EQ(previous->rank, *c.rank);
            EXPECT_EQ(previous->time, c.time);
        }
        const std::vector<Text> keywords{"nothing", c.keyword};
        const auto many = store->Previous(c.site, keywords, c.before);
        ASSERT_EQ(many.size(), 2u);
        EXPECT_FALSE(many[0].has_value());
        ASSERT_EQ(many[1].has_value(), c.rank.has_value());
        if (many[1]) {
            EXPECT_EQ(many[1]->rank, *c.rank);
        }
    }
}

TYPED_TEST(HistoryStores, ASiteIsOneSiteWhateverTheCaseOfItsAsciiLetters)
{
    const Text chinese = "\xd6\xd0\xce\xc4.example"; // GBK bytes are kept as written
    {
        auto store = this->Open();
        Check multi = SingleSiteCheck("example.com", 100);
        multi.mode = CheckMode::MultiSite;
        multi.sites = {"example.com", chinese};
        const CheckId one = store->RecordCheck(multi);
        store->RecordResults(one, std::vector<Result>{Row("example.com", "k", "4", 101), Row(chinese, "k", "1", 101)});
    }
    // Another program (no ids remembered) finds it by any spelling.
    auto store = this->Open();
    const CheckId two = store->RecordCheck(SingleSiteCheck("Example.COM", 200));
    EXPECT_EQ(store->Previous("Example.COM", "k", two)->rank, "4");
    store->RecordResults(two, std::vector<Result>{Row("Example.COM", "k", "2", 201)});
    EXPECT_EQ(store->Sites(), (std::vector<Text>{"example.com", chinese}));
    EXPECT_EQ(store->Keywords("EXAMPLE.com"), std::vector<Text>{"k"});
    const auto series = store->Series("EXAMPLE.com", std::string_view("k"));
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(Ranks(series[0]), (std::vector<std::string>{"4", "2"}));
    EXPECT_EQ(store->LastCheckOfSite("example.COM")->id, two);
    EXPECT_EQ(store->Checks().at(1).sites, std::vector<Text>{"example.com"}); // shown as first written
    EXPECT_EQ(store->Series("\xd6\xd0\xce\xc4.EXAMPLE", std::nullopt).size(), 1u);
}

// Two programs recording at once into one history: every row of both is kept, each site and
// keyword once.
TYPED_TEST(HistoryStores, TwoWritersAtOnceKeepEveryRow)
{
    auto first = this->Open();
    auto second = this->Open();
    auto record = [](HistoryStore& store, history::UtcSeconds started) {
        const CheckId check = store.RecordCheck(SingleSiteCheck("Shared.example", started));
        for (int k = 0; k < 20; ++k)
            store.RecordResults(check, std::vector<Result>{Row("shared.EXAMPLE", "k" + std::to_string(k), "1", started + k)});
    };
    std::thread other([&] { record(*second, 100); });
    record(*first, 200);
    other.join();
    EXPECT_EQ(first->Sites().size(), 1u);
    EXPECT_EQ(first->Keywords("shared.example").size(), 20u);
    for (const auto& series : first->Series("shared.example", std::nullopt))
        EXPECT_EQ(series.points.size(), 2u) << series.keyword;
}

} // namespace
} // namespace pellorin::shared
