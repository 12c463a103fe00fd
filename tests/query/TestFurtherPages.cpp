// Result pages past the first: when the engine serves fewer results a page than asked, the
// tasks read on, page by page, as few as the site's place allows, each further page paced by
// the run.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/HttpText.h"
#include "fake_engine/ResultPage.h"
#include "query/KeywordPages.h"
#include "query/PageStatus.h"
#include "query/SiteQueries.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

#include "support/Gbk.h"
#include "support/RecordingEnvironment.h"

#include <gtest/gtest.h>

namespace pellorin::query {
namespace {

using fake::FakeEngine;
using fake::ResultEntry;
using test::Gbk;
using test::RecordingEnvironment;

const std::string kKeyword = Gbk("翻页");

// total results, the site's at position (1-based; 0 for none), the others fillers.
std::vector<ResultEntry> Results(FakeEngine& engine, std::size_t total, std::size_t position, std::string_view site)
{
    std::vector<std::string> domains(total, "filler.example");
    if (position > 0)
        domains[position - 1] = std::string(site);
    return fake::MakeLinkedEntries(engine, domains, total, "p");
}

// The pn values the search requests asked for, in order ("" for none).
std::vector<std::string> PageNumbers(const FakeEngine& engine)
{
    std::vector<std::string> numbers;
    for (const auto& request : engine.Requests()) {
        if (request.target.starts_with("/s?"))
            numbers.emplace_back(fake::QueryValue(request.target, "pn").value_or(""));
    }
    return numbers;
}

struct PagingCase {
    std::size_t pageSize;
    std::size_t position; // 0: absent
    std::size_t total;    // results the engine has
    std::vector<std::string> pageNumbers;
};

std::string Name(const PagingCase& c)
{
    return "page size " + std::to_string(c.pageSize) + ", site at " + std::to_string(c.position) + " of " +
        std::to_string(c.total);
}

const std::vector<PagingCase>& PagingCases()
{
    static const std::vector<PagingCase> cases = {
        {100, 5, 150, {""}},
        {100, 45, 150, {""}},
        {100, 0, 150, {""}},
        {50, 5, 150, {""}},
        {50, 45, 150, {""}},
        {50, 0, 150, {"", "50"}},
        {20, 5, 150, {""}},
        {20, 45, 150, {"", "20", "40"}},
        {20, 0, 150, {"", "20", "40", "60", "80"}},
        {10, 45, 150, {"", "10", "20", "30", "40"}},
        {10, 0, 150, {"", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        {20, 100, 150, {"", "20", "40", "60", "80"}},
        {30, 101, 150, {"", "30", "60", "90"}}, // rank 101 is on the 4th page, past the top 100: "-"
        {20, 0, 30, {"", "20"}},                 // no next page on the last
        {20, 0, 40, {"", "20"}},                 // the last page is full, and shows no next
    };
    return cases;
}

TEST(FurtherPages, SingleSiteReadsAsFewPagesAsTheRankAllows)
{
    for (const PagingCase& c : PagingCases()) {
        FakeEngine engine;
        engine.SetPageSize(c.pageSize);
        engine.SetResults(web::UrlEncodeUtf8(kKeyword, true, true), Results(engine, c.total, c.position, "site.example"));
        RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, environment, control);

        const bool ranked = c.position > 0 && c.position <= 100;
        const std::string rank = ranked ? std::to_string(c.position) : "-";
        EXPECT_EQ(environment.Cell(0, kRankColumn), rank) << Name(c);
        EXPECT_EQ(PageNumbers(engine), c.pageNumbers) << Name(c);
        EXPECT_EQ(environment.FurtherRequests(), static_cast<int>(c.pageNumbers.size()) - 1) << Name(c);
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results) << Name(c);
        // The landing page comes from the block of the page where the site was found.
        const std::string landing = ranked ? "http://www.site.example/landing/" : " ";
        EXPECT_TRUE(environment.Cell(0, kLandingColumn).starts_with(landing)) << Name(c);
    }
}

TEST(FurtherPages, MultiSiteReadsUntilEverySiteIsFound)
{
    struct Case {
        std::size_t pageSize;
        std::vector<std::size_t> positions; // of a.example, b.example; 0: absent
        std::size_t pages;
    } cases[] = {
        {20, {5, 45}, 3},
        {20, {45, 5}, 3},
        {10, {5, 0}, 10},
        {10, {3, 7}, 1},
        {100, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.SetPageSize(c.pageSize);
        std::vector<std::string> domains(150, "filler.example");
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            if (c.positions[k] > 0)
                domains[c.positions[k] - 1] = k == 0 ? "a.example" : "b.example";
        }
        engine.SetResults(web::UrlEncodeUtf8(kKeyword, true, true), fake::MakeLinkedEntries(engine, domains, 150, "m"));
        auto sites = std::make_shared<SiteList>(SiteList{"a.example", "b.example"});
        RecordingEnvironment environment(engine.BaseUrl());
        tasks::TaskControl control;
        MultiSiteQuery(1, kKeyword, sites, environment, control);
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            EXPECT_EQ(environment.Cell(0, static_cast<int>(k) + 2),
                c.positions[k] == 0 ? "-" : std::to_string(c.positions[k]))
                << c.pageSize << " " << k;
        }
        EXPECT_EQ(PageNumbers(engine).size(), c.pages) << c.pageSize;
    }
}

// The engine's first page often holds more blocks than its step (13 where its 下一页 leads to
// pn=10), and numbers its blocks across pages: the next page is the one its pager links, and a
// block seen again in the overlap counts once, with the engine's number.
TEST(FurtherPages, FirstPageLongerThanTheStep)
{
    struct Case {
        std::size_t pageSize;
        std::size_t position; // 0: absent
        std::string rank;
        std::vector<std::string> pageNumbers;
    } cases[] = {
        {10, 5, "5", {""}},
        {10, 12, "12", {""}}, // in the overlap: found on the first page
        {10, 15, "15", {"", "10"}},
        {10, 45, "45", {"", "10", "20", "30", "40"}},
        {10, 0, "-", {"", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        {20, 5, "5", {""}},
        {20, 30, "30", {"", "20"}},
        {20, 85, "85", {"", "20", "40", "60", "80"}},
        {20, 0, "-", {"", "20", "40", "60", "80"}},
        {50, 5, "5", {""}},
        {50, 60, "60", {"", "50"}},
        {50, 220, "-", {"", "50"}}, // the fifth page is past the top 100: never asked for
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.SetPageSize(c.pageSize, /*firstPageExtra=*/3);
        engine.SetResults(web::UrlEncodeUtf8(kKeyword, true, true), Results(engine, 250, c.position, "site.example"));
        const std::string name = std::to_string(c.pageSize) + " a page, site at " + std::to_string(c.position);
        RecordingEnvironment single(engine.BaseUrl(), "site.example", /*landing=*/true);
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, single, control);
        EXPECT_EQ(single.Cell(0, kRankColumn), c.rank) << name;
        EXPECT_EQ(PageNumbers(engine), c.pageNumbers) << name;
        if (c.rank != "-") {
            EXPECT_TRUE(single.Cell(0, kLandingColumn).starts_with("http://www.site.example/landing/")) << name;
        }

        engine.ClearRequests();
        RecordingEnvironment multi(engine.BaseUrl());
        MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), multi, control);
        EXPECT_EQ(multi.Cell(0, 2), c.rank) << name;
        EXPECT_EQ(PageNumbers(engine), c.pageNumbers) << name;
    }
}

// Two sites, one in the overlap of the first two pages and one past it: the overlap's blocks
// count once, so the second ranks by the engine's number.
TEST(FurtherPages, OverlapCountsOnce)
{
    FakeEngine engine;
    engine.SetPageSize(10, /*firstPageExtra=*/3);
    std::vector<std::string> domains(150, "filler.example");
    domains[11] = "a.example"; // 12: on both pages
    domains[16] = "b.example"; // 17: on the second page only
    engine.SetResults(web::UrlEncodeUtf8(kKeyword, true, true), fake::MakeLinkedEntries(engine, domains, 150, "o"));
    RecordingEnvironment environment(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"b.example", "a.example"}), environment, control);
    EXPECT_EQ(environment.Cell(0, 2), "17");
    EXPECT_EQ(environment.Cell(0, 3), "12");
    EXPECT_EQ(PageNumbers(engine), (std::vector<std::string>{"", "10"}));
}

// A later page that brings no results ends the reading: a site not found before it has no
// rank to tell, so the row takes that page's status (and is asked again as a first page of
// that status would be); a site found before keeps its rank.
TEST(FurtherPages, ALaterPageThatFailsIsTheRowsFailure)
{
    const std::string rawWd = web::UrlEncodeUtf8(kKeyword, true, true);
    const std::string secondPage = "/s?wd=" + rawWd + "&rn=100&pn=20";
    struct Case {
        const char* name;
        fake::Behaviour secondPage;
        PageOutcome outcome;
    } cases[] = {
        {"dropped connection", fake::Behaviour{.reset = true}, {PageStatus::Failed, FailureReason::Network}},
        {"verification page", fake::VerificationAnswer(fake::Verification::Page, rawWd), PageStatus::Blocked},
        {"verification redirect", fake::VerificationAnswer(fake::Verification::Redirect, rawWd), PageStatus::Blocked},
        {"not a result page", fake::Behaviour{.body = "<html><body>维护中</body></html>"}, PageStatus::Unrecognised},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.SetPageSize(20);
        std::vector<std::string> domains(150, "filler.example");
        domains[4] = "early.example";
        domains[44] = "site.example";
        engine.SetResults(rawWd, fake::MakeLinkedEntries(engine, domains, 150, "f"));
        engine.SetPathBehaviour(secondPage, c.secondPage);

        RecordingEnvironment single(engine.BaseUrl(), "site.example", /*landing=*/false);
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, single, control);
        EXPECT_EQ(single.PageOutcomeOf(0), c.outcome) << c.name;
        EXPECT_EQ(single.Cell(0, kRankColumn), "-") << c.name;
        EXPECT_EQ(PageNumbers(engine), (std::vector<std::string>{"", "20"})) << c.name;

        // Found on the first page: the failing page is never asked for.
        engine.ClearRequests();
        RecordingEnvironment early(engine.BaseUrl(), "early.example", /*landing=*/false);
        SingleSiteQuery(1, kKeyword, early, control);
        EXPECT_EQ(early.PageOutcomeOf(0), PageOutcome(PageStatus::Results)) << c.name;
        EXPECT_EQ(early.Cell(0, kRankColumn), "5") << c.name;

        // Several sites: the one found before keeps its rank, the row fails for the other; asked
        // again, it looks only for the other, and keeps the rank found before.
        RecordingEnvironment multi(engine.BaseUrl());
        const auto sites = std::make_shared<SiteList>(SiteList{"early.example", "site.example"});
        MultiSiteQuery(1, kKeyword, sites, multi, control);
        EXPECT_EQ(multi.PageOutcomeOf(0), c.outcome) << c.name;
        EXPECT_EQ(multi.Cell(0, 2), "5") << c.name;
        EXPECT_EQ(multi.Cell(0, 3), "-") << c.name;

        engine.ClearPathBehaviour(secondPage);
        domains[4] = "filler.example"; // the engine's results moved meanwhile
        engine.SetResults(rawWd, fake::MakeLinkedEntries(engine, domains, 150, "f"));
        MultiSiteQuery(1, kKeyword, sites, multi, control);
        EXPECT_EQ(multi.PageOutcomeOf(0), PageOutcome(PageStatus::Results)) << c.name;
        EXPECT_EQ(multi.Cell(0, 2), "5") << c.name;
        EXPECT_EQ(multi.Cell(0, 3), "45") << c.name;
    }
}

// A stop (the run refusing a further request) or an abandon ends the task before the next
// page, and the row keeps no rank.
TEST(FurtherPages, StopBeforeAFurtherPageEndsTheTask)
{
    FakeEngine engine;
    engine.SetPageSize(20);
    engine.SetResults(web::UrlEncodeUtf8(kKeyword, true, true), Results(engine, 150, 45, "site.example"));
    {
        RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/false);
        environment.RefuseFurtherRequests();
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, environment, control);
        EXPECT_EQ(environment.Cell(0, kRankColumn), "<unset>");
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results);
        EXPECT_EQ(PageNumbers(engine).size(), 1u);
    }
    engine.ClearRequests();
    {
        RecordingEnvironment environment(engine.BaseUrl());
        environment.RefuseFurtherRequests();
        tasks::TaskControl control;
        MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
        EXPECT_EQ(environment.Cell(0, 2), "<unset>");
        EXPECT_EQ(PageNumbers(engine).size(), 1u);
    }
}

} // namespace
} // namespace pellorin::query
