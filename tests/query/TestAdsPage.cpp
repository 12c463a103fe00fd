// A page that carries the engine's ads, served by the fake engine and read by both query tasks:
// an ad is no result, so an advertiser ranks only by an organic result of its own, and the
// results after an ad keep the engine's numbers.
#include "fake_engine/AdsPage.h"
#include "fake_engine/FakeEngine.h"
#include "fake_engine/KeywordPages.h"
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

const std::string kKeyword = Gbk("广告");

struct AdsCase {
    std::string site;
    std::string rank;
    std::string landing; // UTF-8; " " when absent
};

std::vector<AdsCase> Cases()
{
    std::vector<AdsCase> cases;
    for (const fake::TodayBlock& block : fake::AdsPageBlocks())
        cases.push_back({block.site, std::to_string(block.id), block.landing});
    for (const std::string& advertiser : fake::AdsPageAdvertisers()) {
        if (advertiser != "advertiser-b.example") // it has an organic result of its own, above
            cases.push_back({advertiser, "-", " "});
    }
    return cases;
}

TEST(AdsPage, SingleSiteRanksOnlyResults)
{
    FakeEngine engine;
    const std::string rawWd = fake::RawWdOf("广告");
    engine.SetPage(rawWd, fake::BuildAdsPage(engine, rawWd));
    for (const AdsCase& c : Cases()) {
        RecordingEnvironment environment(engine.BaseUrl(), c.site, /*landing=*/true);
        tasks::TaskControl control;
        SingleSiteQuery(1, kKeyword, environment, control);
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results) << c.site;
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.site;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), Gbk(c.landing)) << c.site;
    }
}

TEST(AdsPage, MultiSiteRanksOnlyResults)
{
    FakeEngine engine;
    const std::string rawWd = fake::RawWdOf("广告");
    engine.SetPage(rawWd, fake::BuildAdsPage(engine, rawWd));
    auto sites = std::make_shared<SiteList>();
    for (const AdsCase& c : Cases())
        sites->push_back(Gbk(c.site));
    RecordingEnvironment environment(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, sites, environment, control);
    EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results);
    for (std::size_t k = 0; k < Cases().size(); ++k)
        EXPECT_EQ(environment.Cell(0, static_cast<int>(k) + 2), Cases()[k].rank) << Cases()[k].site;
}

} // namespace
} // namespace pellorin::query
