// A page of the shape the engine serves today, served by the fake engine and read by both
// query tasks: the AI answer quotes sites without ranking them, cards with placeholder
// addresses lead through their links, an escaped address is decoded.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/KeywordPages.h"
#include "fake_engine/TodayPage.h"
#include "query/PageStatus.h"
#include "query/SiteQueries.h"
#include "tasks/TaskControl.h"

#include "support/Gbk.h"
#include "support/RecordingEnvironment.h"

#include <gtest/gtest.h>

namespace pellorin::query {
namespace {

using fake::FakeEngine;
using test::Gbk;
using test::RecordingEnvironment;

const std::string kKeyword = Gbk("今日");

struct TodayCase {
    std::string site;
    std::string rank;
    std::string landing; // UTF-8; " " when absent
    bool cited = false;
};

std::vector<TodayCase> Cases()
{
    std::vector<TodayCase> cases;
    for (const fake::TodayBlock& block : fake::TodayBlocks()) {
        if (!block.site.empty())
            cases.push_back({block.site, std::to_string(block.id), block.landing, block.site == "cited.example"});
    }
    cases.push_back({"quoted.example", "-", " ", true}); // cited by the AI answer only
    cases.push_back({std::string(fake::kTodayRelatedOnly), "-", " ", false});
    return cases;
}

TEST(TodayPage, SingleSiteRanksLandingsAndCitations)
{
    FakeEngine engine;
    const std::string rawWd = fake::RawWdOf("今日");
    engine.SetPage(rawWd, fake::BuildTodayPage(engine, rawWd));
    for (const TodayCase& c : Cases()) {
        RecordingEnvironment environment(engine.BaseUrl(), c.site, /*landing=*/true);
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, environment, control);
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results) << c.site;
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.site;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), Gbk(c.landing)) << c.site;
        EXPECT_EQ(environment.AiCitationsOf(0), std::vector<bool>{c.cited}) << c.site;
    }
}

TEST(TodayPage, MultiSiteRanksAndCitationsInSiteOrder)
{
    FakeEngine engine;
    const std::string rawWd = fake::RawWdOf("今日");
    engine.SetPage(rawWd, fake::BuildTodayPage(engine, rawWd));
    auto sites = std::make_shared<SiteList>();
    std::vector<bool> cited;
    for (const TodayCase& c : Cases()) {
        sites->push_back(c.site);
        cited.push_back(c.cited);
    }
    RecordingEnvironment environment(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, sites, environment, control);
    for (std::size_t k = 0; k < sites->size(); ++k)
        EXPECT_EQ(environment.Cell(0, static_cast<int>(k) + 2), Cases()[k].rank) << (*sites)[k];
    EXPECT_EQ(environment.AiCitationsOf(0), cited);
}

// A page without an AI answer records no citation at all, so that such rows report none.
TEST(TodayPage, NoAiAnswerNoCitation)
{
    FakeEngine engine;
    engine.SetGenerateUnknown(true);
    RecordingEnvironment environment(engine.BaseUrl(), "example.com", /*landing=*/false);
    tasks::TaskControl control;
    SingleSiteQuery(1, kKeyword, environment, control);
    EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results);
    EXPECT_EQ(environment.AiCitationsOf(0), std::nullopt);
}

} // namespace
} // namespace pellorin::query
