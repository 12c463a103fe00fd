#include "fake_engine/TodayPage.h"

#include "fake_engine/FakeEngine.h"
#include "fake_engine/TodayShape.h"

namespace pellorin::fake {

const std::vector<TodayBlock>& TodayBlocks()
{
    static const std::vector<TodayBlock> blocks = {
        {1, "", "", false},
        {2, "answers.example", "https://answers.example/question/2026", true},
        {3, "", "", false},
        {4, "baike.baidu.com", "https://baike.baidu.com/item/演示页面/42", false},
        {5, "cited.example", "http://www.cited.example/landing/c5", true},
        {6, "videos.example", "http://www.videos.example/landing/v6", false},
        {7, "escaped.example", "https://escaped.example/list?a=1&b=2", true},
        {8, "blog.example", "https://blog.example/u/8/article/1", true},
    };
    return blocks;
}

const std::vector<std::string>& TodayCitedSites()
{
    static const std::vector<std::string> sites = {"quoted.example", "cited.example"};
    return sites;
}

std::string BuildTodayPage(FakeEngine& engine, std::string_view rawWd)
{
    const std::string base = engine.BaseUrl();
    engine.SetLink("c5", "http://www.cited.example/landing/c5");
    engine.SetLink("v6", "http://www.videos.example/landing/v6");
    engine.SetLink("o7", "https://escaped.example/list?a=1&b=2");
    const std::string search = "/s?wd=" + std::string(rawWd);

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>今日_百度搜索</title></head><body>"
                       "<div id=\"wrapper\"><div id=\"container\"><div class=\"hint_PIwZX\">"
                       "<span class=\"c-color-gray\">百度为您找到以下结果</span></div>"
                       "<div id=\"content_right\"><div class=\"cr-content\">cited.example answers.example</div></div>"
                       "<div id=\"content_left\" tabindex=\"0\">";

    // 1: the AI answer. Its sources are full addresses, in the hidden data and in visible links; its entries carry
    // ids of their own, one of them equal to the next block's.
    page += CardTag(1, "62999", "new_baikan_index", "http://nourl.ubs.baidu.com/61344");
    page += "<!--s-data:{\"title\":\"AI回答\",\"sources\":[{\"url\":\"https://quoted.example/guide/1\",\"site\":"
            "\"引用站\"},{\"url\":\"https://www.cited.example/p/5\",\"site\":\"被引站\"}],\"answerId\":\"a61344\"}-->"
            "<div class=\"ai-answer\"><div class=\"ai-entry\" id=\"0\">演示的AI回答第一段。</div>"
            "<div class=\"ai-entry\" id=\"1\">第二段，引自<a href=\"https://quoted.example/guide/1\" "
            "target=\"_blank\">引用站</a>。</div>"
            "<div class=\"ai-entry\" id=\"2\"><a href=\"https://www.cited.example/p/5\" target=\"_blank\">"
            "www.cited.example</a></div>"
            "<div class=\"ai-entry\" id=\"3\">第四段没有链接。</div></div></div>";

    // 2: an organic result that shows a site name; its mu is the real address.
    page += OrganicTag(2, "https://answers.example/question/2026") +
        Title(base + "/link?url=o2", "演示问题的回答") + "<div class=\"c-abstract\">一段摘要。</div>" +
        Source("问答社区") + "</div>";

    // 3: "大家还在搜", whose mu is a placeholder.
    page += CardTag(3, "28608", "recommend_list", "http://28608.recommend_list.baidu.com") +
        "<div class=\"c-title\">大家还在搜</div><a href=\"" + search + "x\" target=\"_blank\">今日新闻</a>"
        "<a href=\"" + search + "y\">今日天气</a></div>";

    // 4: the encyclopedia card: a real address on the engine's own site.
    page += CardTag(4, "28232", "bk_polysemy", "https://baike.baidu.com/item/演示页面/42") +
        Title("https://baike.baidu.com/item/演示页面/42", "演示页面_百度百科") + Source("百度百科") + "</div>";

    // 5: an organic result of a cited site, its domain shown.
    page += OrganicTag(5, "http://www.cited.example/landing/c5") + Title(base + "/link?url=c5", "被引站的文章") +
        Source("www.cited.example/p/5") + "</div>";

    // 6: a video card behind the placeholder address; only its link leads somewhere.
    page += CardTag(6, "50006", "short_video", "http://nourl.ubs.baidu.com/70211") +
        Title(base + "/link?url=v6", "演示视频") + Source("videos.example") + "</div>";

    // 7: an address with an escaped "&".
    page += OrganicTag(7, "https://escaped.example/list?a=1&amp;b=2") + Title(base + "/link?url=o7", "列表") +
        Source("escaped.example/list") + "</div>";

    // 8: an organic result that shows a site name.
    page += OrganicTag(8, "https://blog.example/u/8/article/1") + Title(base + "/link?url=o8", "一篇博文") +
        Source("技术博客") + "</div>";

    page += "</div><div id=\"rs_new\" class=\"new-pmd\"><div class=\"c-title\">相关搜索</div><a href=\"" + search +
        "r\">" + std::string(kTodayRelatedOnly) + "</a></div>";
    page += "<div class=\"result-op c-container new-pmd\" tpl=\"app/page\" srcid=\"50100\"><div id=\"page\" "
            "class=\"page_2AziB\"><!--s-data:{\"nextLink\":\"" +
        search + "&pn=10\",\"total\":760}--><div class=\"page-inner_2jZi2\"><strong><span class=\"pc\">1</span>"
                 "</strong><a href=\"" +
        search + "&pn=10\"><span class=\"pc\">2</span></a><a class=\"n\" href=\"" + search +
        "&pn=10\">下一页 &gt;</a></div></div></div>";
    page += "<div id=\"foot\"></div></div></div></body></html>\n";
    return page;
}

} // namespace pellorin::fake
