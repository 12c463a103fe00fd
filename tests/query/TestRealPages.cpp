// Real result pages the engine served from 2013 to 2020 (tests/data/serp-real, SOURCES.md there
// tells where each comes from), read by the query tasks as they would read them today.
//
// The expected ranks were read off each page by hand: the id attribute of each block of the
// left column and the address or site name the block displays. A rank counts the blocks of
// the page, so on the page-9 capture (ids 81 to 90) the block with id 83 ranks 3.
#include "fake_engine/FakeEngine.h"
#include "query/PageStatus.h"
#include "query/ResultPage.h"
#include "query/SiteQueries.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

#include "support/Gbk.h"
#include "support/RecordingEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pellorin::query {
namespace {

using fake::FakeEngine;
using test::Gbk;
using test::RecordingEnvironment;

std::string Fixture(const std::string& file)
{
    std::ifstream in(std::string(PELLORIN_TEST_DATA_DIR) + "/serp-real/" + file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct SiteRankCase {
    std::string site; // UTF-8, as typed
    std::string rank;
    const char* why = ""; // where the page shows it, when the rank needs a word
};

struct RealPageCase {
    const char* file;
    PageStatus status;
    std::vector<SiteRankCase> sites;
};

const std::vector<RealPageCase>& RealPages()
{
    static const std::vector<RealPageCase> pages = {
        {"2013-06-25_aql_tn-baidufir_not-a-serp.html", PageStatus::Unrecognised,
            {{"baidu.com", "-", "a search form page with no result block"}}},
        {"2015-01-14_googlescraper_number.html", PageStatus::Results,
            {
                {"fanyi.baidu.com", "1", "dictionary block, also its mu"},
                {"zhidao.baidu.com", "2"},
                {"baike.baidu.com", "3", "blocks 3 and 10"},
                {"music.baidu.com", "4"},
                {"dict.cn", "5", "also named in the right-hand column"},
                {"www.iciba.com", "6"},
                {"iciba.com", "1", "block 1's pronunciation links to res.iciba.com"},
                {"blog.csdn.net", "7"},
                {"www.yinyuetai.com", "8"},
                {"dict.hjenglish.com", "9"},
                {"example.com", "-"},
            }},
        {"2015-01-18_googlescraper_a_page9.html", PageStatus::Results,
            {
                {"sciencedirect.com", "1", "id 81"},
                {"www.a99.com", "2"},
                {"ccc36.com", "3"},
                {"0470a.com", "4"},
                {"youku.com", "5"},
                {"mimis2.com", "6"},
                {"a02.com.hk", "7", "in its title too"},
                {"a-court.gov.cn", "8"},
                {"sina.com.cn", "9", "id 89"},
                {"static.house.sina.com.cn", "-", "only in the right-hand column"},
                {"linkedin.com", "10"},
            }},
        {"2015-02-02_googlescraper_german-quote.html", PageStatus::Results,
            {
                {"tingroom.com", "1"},
                {"www.douban.com", "2", "blocks 2 and 3"},
                {"cicero.de", "4"},
                {"hjenglish.com", "5"},
                {"taz.de", "6"},
                {"bueltge.de", "7"},
                {"fanyi.baidu.com", "8", "translation block, its mu"},
                {"spontis.de", "9"},
                {"alrahman.de", "10"},
            }},
        {"2018-03-27_aql_https-to-http-interstitial.html", PageStatus::Unrecognised,
            {{"www.baidu.com", "-", "227 bytes that bounce to http"}}},
        {"2018-09-18_aql_key668.html", PageStatus::Results,
            {
                {"yuezi668.com", "1", "shown as www.yuezi<b>668</b>.com"},
                {"huangye88.com", "2"},
                {"www.key668.cn", "3", "shown as www.<b>key668.cn</b>"},
                {"key668.cn", "1", "the query itself, in block 1's links"},
                {"kuanrf.com", "7"},
                {"dgfuyue.cn", "8"},
                {"smlyz.cn", "9"},
                {"top.baidu.com", "-", "only in the right-hand column"},
            }},
        {"2019-02-10_aql_mojibake-query.html", PageStatus::Results,
            {
                {"jsz168.com", "1"},
                {"zhidao.baidu.com", "2"},
                {"book118.com", "-", "block 3 shows the name book118 only"},
                {"tieba.baidu.com", "-", "blocks 4 to 6 show the name 百度贴吧 only"},
                {"chayiba.com", "7"},
                {"dataguru.cn", "8"},
                {"price.ea3w.com", "9"},
            }},
        {"2019-07-26_rankutil_seo-sitename.html", PageStatus::Results,
            {
                {"蜗牛精灵SEO工具", "1", "a site name typed as the site"},
                {"智投未来", "3", "blocks 3 and 5"},
                {"wenku.baidu.com", "-", "block 4 shows the name 百度文库 only"},
                {"zhidao.baidu.com", "6", "shown as 百度知道, its answer links to zhidao.baidu.com"},
                {"速鸟优化平台", "8"},
                {"cuantianhou.net", "9"},
                {"jingfeilipin.com", "10"},
            }},
        {"2019-10-02_aql_mojibake-query.html", PageStatus::Results,
            {
                {"zhidao.baidu.com", "1", "shown as 百度知道, its answer links to zhidao.baidu.com"},
                {"njor.com.cn", "2"},
                {"hblfzhongtian.com", "3", "blocks 3 and 4"},
                {"tieba.baidu.com", "5"},
                {"afetree.com.cn", "6"},
                {"tm50.cn", "7"},
                {"suxun001.cn", "9", "blocks 9 and 10"},
            }},
        {"2019-11-01_rankutil_wanhui_bom.html", PageStatus::Results,
            {
                {"太平洋时尚网", "1"},
                {"jinshizhongqing.com", "-", "block 2 cuts its address to www.jinshizhongqing.co..."},
                {"花镇情感网", "3", "blocks 3 and 6"},
                {"续缘情感咨询", "4"},
                {"心木情感", "8"},
            }},
        {"2019-11-05_rankutil_site-query.html", PageStatus::Results,
            {
                {"cq1987.com", "3", "blocks 1 and 2 show the site's name instead"},
                {"重庆勇者教育科技公司", "1"},
            }},
        {"2020-08-18_baiduspider_python.html", PageStatus::Results,
            {
                {"baike.baidu.com", "1", "encyclopedia block, also its mu"},
                {"python.org", "2"},
                {"www.python.org/getit", "3"},
                {"runoob.com", "4", "blocks 4 and 8"},
                {"zhihu.com", "-", "block 5 shows the name 知乎 only"},
                {"biancheng.net", "9"},
                {"lightapp.baidu.com", "10", "the video block's mu"},
            }},
        {"2020-08-20_baiduspider_astm-a106.html", PageStatus::Results,
            {
                {"doc88.com", "-", "blocks 1, 3, 5 and 10 show the name 道客巴巴 only"},
                {"baike.baidu.com", "4", "encyclopedia block, also its mu"},
                {"astm.org", "6"},
                {"ishare5.com", "8"},
                {"zhidao.baidu.com", "9"},
            }},
        {"2020-08-27_baiduspider_no-results.html", PageStatus::NoResults, {{"baidu.com", "-"}}},
    };
    return pages;
}

// Each page served by the fake engine for a keyword of its own and read by the multi-site
// task, every site of the page at once.
TEST(RealPages, RankAsTheirBlocksShow)
{
    FakeEngine engine;
    for (std::size_t p = 0; p < RealPages().size(); ++p) {
        const RealPageCase& page = RealPages()[p];
        const std::string keyword = Gbk("页") + std::to_string(p);
        const std::string body = Fixture(page.file);
        ASSERT_FALSE(body.empty()) << page.file;
        engine.SetPage(web::UrlEncodeUtf8(keyword, true, true), body);

        auto sites = std::make_shared<SiteList>();
        for (const SiteRankCase& site : page.sites)
            sites->push_back(Gbk(site.site));
        RecordingEnvironment environment(engine.BaseUrl());
        tasks::TaskControl control;
        MultiSiteQuery(1, keyword, sites, environment, control);

        EXPECT_EQ(environment.PageStatusOf(0), page.status) << page.file;
        for (std::size_t k = 0; k < page.sites.size(); ++k) {
            const SiteRankCase& site = page.sites[k];
            EXPECT_EQ(environment.Cell(0, static_cast<int>(k) + 2), site.rank)
                << page.file << ": " << site.site << " (" << site.why << ")";
        }
    }
}

// Links as the blocks write them, spaces around "=" and all; read without a request, since
// every link of a real page leads to the real engine. A block whose mu is a placeholder gives
// its link, not its mu.
TEST(RealPages, LinkOfTheRankedBlock)
{
    struct Case {
        const char* file;
        std::string site;
        std::string rank;
        std::string link;
    } cases[] = {
        {"2018-09-18_aql_key668.html", "www.key668.cn", "3",
            "http://www.baidu.com/link?url=IxqheatEVmPSI1Moh64umroiiChLSPIcvGLsqtvnCkC"},
        {"2015-01-14_googlescraper_number.html", "www.iciba.com", "6",
            "http://www.baidu.com/link?url=3GyP3fLY4PYjl96IP-d9Z2MtubljnPKz7U5yXPou5g16tP_vKbx9NNMMVKEvpudB"},
        {"2019-11-05_rankutil_site-query.html", "cq1987.com", "3",
            "http://www.baidu.com/link?url=dfIPKPvcesI7aviQQzLihmWg7IacP3t_iulRvtNKhIC9OcRwcI_R4_aGV9ZdUYU0"},
        // The video card's mu (3108.lightapp.baidu.com) is a placeholder, no landing page; the site is named
        // only there, so no link stands between the block's tag and the site.
        {"2020-08-18_baiduspider_python.html", "lightapp.baidu.com", "10", ""},
    };
    for (const Case& c : cases) {
        const ResultPage page(web::Utf8ToAnsi(Fixture(c.file)));
        const SiteRank rank = page.RankOf(c.site);
        EXPECT_EQ(rank.RankText(), c.rank) << c.file;
        const ResultTarget target = page.TargetOfRank(rank);
        EXPECT_EQ(target.ownAddress, "") << c.file;
        EXPECT_EQ(target.link, c.link) << c.file;
    }
}

// A block that names its own address (mu) gives the landing page without any request.
TEST(RealPages, OwnAddressIsTheLandingPage)
{
    struct Case {
        const char* file;
        std::string site;
        std::string rank;
        std::string landing; // UTF-8
    } cases[] = {
        {"2020-08-18_baiduspider_python.html", "baike.baidu.com", "1", "https://baike.baidu.com/item/Python/407313"},
        {"2020-08-20_baiduspider_astm-a106.html", "baike.baidu.com", "4",
            "https://baike.baidu.com/item/ASTM%20A106无缝钢管/6186349"},
        {"2015-01-14_googlescraper_number.html", "iciba.com", "1", "http://fanyi.baidu.com/#en/zh/number"},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        const std::string keyword = Gbk("词");
        engine.SetPage(web::UrlEncodeUtf8(keyword, true, true), Fixture(c.file));
        RecordingEnvironment environment(engine.BaseUrl(), Gbk(c.site), /*landing=*/true);
        tasks::TaskControl control;
        SingleSiteQuery(1, keyword, environment, control);
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.file << " " << c.site;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), Gbk(c.landing)) << c.file << " " << c.site;
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results) << c.file;
        EXPECT_EQ(engine.Requests().size(), 1u) << c.file << " " << c.site;
    }
}

} // namespace
} // namespace pellorin::query
