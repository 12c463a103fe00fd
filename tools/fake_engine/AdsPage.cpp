/*
 * Builds a fixed UTF-8 results page where ads sit among the numbered organic results and cards,
 * for testing how ads are told apart from ranked blocks. Ad() writes the markup of one ad.
 * BuildAdsPage lays out four top ads, then the five numbered blocks made with OrganicTag, CardTag,
 * Title and Source, with an ad that has no id between blocks 2 and 3, and then the pager.
 * AdsPageBlocks and AdsPageAdvertisers return what the page holds in page order, so tests can
 * compare a parse against them. BuildAdsPage registers the ad4 link on the engine it is given, so
 * that engine should be the one serving the page.
 */
#include "fake_engine/AdsPage.h"

#include "fake_engine/FakeEngine.h"
#include "fake_engine/TodayShape.h"
#include "web/Encodings.h"

namespace pellorin::fake {

namespace {

// An ad as the engine writes it: its id ("" for none), its advertiser's address twice, its link through the
// engine's ad redirect, the advertiser shown, and the mark.
std::string Ad(std::string_view id, std::string_view advertiser, std::string_view extraAttributes = {})
{
    // The same address goes into data-lp percent-encoded and into data-landurl as is, so either
    // attribute leads to one landing address.
    const std::string address = "https://www." + std::string(advertiser) + "/promo?from=search";
    std::string tag = "<div";
    // An empty id writes no id attribute, and the redirect link below then ends its a00000 prefix
    // with nothing between it and the rest.
    if (!id.empty())
        tag += " id=\"" + std::string(id) + "\"";
    tag += " class=\"EC_result c-container new-pmd EC_ppim_new_gap_bottom\"" + std::string(extraAttributes) +
        " data-lp=\"" + web::UrlEncodeUtf8(address) + "\" data-landurl=\"" + address + "\" cmatchid=\"222\">";
    return tag + "<div class=\"c-title t\"><h3><a href=\"https://www.baidu.com/baidu.php?url=a00000" +
        std::string(id) + "Kf.7Y\" target=\"_blank\">" + std::string(advertiser) +
        "的推广</a></h3></div><div class=\"ec-body\"><div class=\"ec-desc\"><div>为您推荐</div></div>"
        "<div class=\"c-row\"><span class=\"c-color-gray\">" +
        std::string(advertiser) + "</span><span class=\"ec-tuiguang\">广告</span></div></div></div>";
}

} // namespace

const std::vector<TodayBlock>& AdsPageBlocks()
{
    // The last field is true for the organic results (1, 3, 5) and false for the two cards (2, 4).
    // Block 4's address is the landing address that /link?url=ad4 redirects to, not the
    // placeholder written into its card tag.
    static const std::vector<TodayBlock> blocks = {
        {1, "first.example", "https://www.first.example/a/1", true},
        {2, "baike.baidu.com", "https://baike.baidu.com/item/广告演示/7", false},
        {3, "advertiser-b.example", "https://www.advertiser-b.example/about", true},
        {4, "clips.example", "http://www.clips.example/landing/ad4", false},
        {5, "fifth.example", "https://fifth.example/p/5", true},
    };
    return blocks;
}

const std::vector<std::string>& AdsPageAdvertisers()
{
    static const std::vector<std::string> advertisers = {
        "advertiser-a.example", "advertiser-b.example", "advertiser-c.example", "advertiser-d.example",
        "midpage-ad.example"};
    return advertisers;
}

std::string BuildAdsPage(FakeEngine& engine, std::string_view rawWd)
{
    const std::string base = engine.BaseUrl();
    // Block 4's card carries only a placeholder address, so its real address can be found only by
    // following this registered redirect.
    engine.SetLink("ad4", "http://www.clips.example/landing/ad4");
    const std::string search = "/s?wd=" + std::string(rawWd);
    const std::vector<std::string>& advertisers = AdsPageAdvertisers();

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>广告_百度搜索</title></head><body>"
                       "<div id=\"wrapper\"><div id=\"container\"><div id=\"content_left\" tabindex=\"0\">";
    page += Ad("3001", advertisers[0]);
    page += Ad("3002", advertisers[1]);
    page += Ad("3003", advertisers[2]);
    // The extra srcid and tpl attributes give the fourth ad the attributes a block has as well, so
    // it has to be recognised as an ad by its other markup.
    page += Ad("3004", advertisers[3], " srcid=\"1599\" tpl=\"ec_landing\"");

    page += OrganicTag(1, "https://www.first.example/a/1") + Title(base + "/link?url=ad1", "第一条") +
        Source("www.first.example") + "</div>";
    page += CardTag(2, "28232", "bk_polysemy", "https://baike.baidu.com/item/广告演示/7") +
        Title("https://baike.baidu.com/item/广告演示/7", "广告演示_百度百科") + Source("baike.baidu.com") + "</div>";
    // The fifth advertiser appears nowhere else on the page, and this ad sits between numbered
    // blocks 2 and 3.
    page += Ad("", advertisers[4]);
    page += OrganicTag(3, "https://www.advertiser-b.example/about") + Title(base + "/link?url=ad3", "关于我们") +
        Source("www.advertiser-b.example") + "</div>";
    page += CardTag(4, "50006", "short_video", "http://nourl.ubs.baidu.com/70244") +
        Title(base + "/link?url=ad4", "演示视频") + Source("clips.example") + "</div>";
    page += OrganicTag(5, "https://fifth.example/p/5") + Title(base + "/link?url=ad5", "第五条") +
        Source("fifth.example/p/5") + "</div>";

    // The pager's next link repeats the raw keyword and asks for pn=10.
    page += "</div><div class=\"result-op c-container new-pmd\" tpl=\"app/page\" srcid=\"50100\"><div id=\"page\">"
            "<a class=\"n\" href=\"" +
        search + "&amp;pn=10\">下一页 &gt;</a></div></div>";
    page += "<div id=\"foot\"></div></div></div></body></html>\n";
    return page;
}

} // namespace pellorin::fake
