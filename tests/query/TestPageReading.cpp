// The reading of a result page on its own, without a request: where the results start and
// end, what the emphasis tags do to a displayed address, where a ranked result leads, and
// what kind of page a task got.
#include "query/PageStatus.h"
#include "query/ResultPage.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::query {
namespace {

using test::Gbk;

// A block of today's shape (class, id, srcid), showing text.
std::string Block(int id, const std::string& shows)
{
    return "<div class=\"result c-container \" id=\"" + std::to_string(id) +
        "\" srcid=\"1599\" tpl=\"se_com_default\">" + "<h3 class=\"t\"><a href=\"http://l/" + std::to_string(id) +
        "\" target=\"_blank\">t</a></h3>" + "<a class=\"c-showurl\">" + shows + "</a></div>";
}

const std::string kRightColumn = "<div id=\"content_right\"><div class=\"result-op xpath-log\" tpl=\"right_toplist\">"
                                 "site.example</div></div>";

TEST(ResultPage, ResultsRegionOfOldAndNewPages)
{
    const std::string left = "<div id=\"content_left\">";
    const std::string twoBlocks = left + Block(1, "a.example/") + Block(2, "b.example/") + "</div>";
    struct Case {
        const char* name;
        std::string page;
        std::string site;
        std::string rank;
    } cases[] = {
        {"BoldedDomainStandsAsOnePiece", left + Block(1, "a.example/") + Block(2, "www.<b>site.example</b>/"),
            "www.site.example", "2"},
        {"EmphasisTagsInAnyCase", left + Block(1, "<EM>site</em>.<B>example</b>/"), "site.example", "1"},
        {"OtherTagsStay", left + Block(1, "<br>site<span>.example</span>"), "site.example", "-"},
        {"RightColumnOnly", kRightColumn + twoBlocks + "<div id=\"page\">", "site.example", "-"},
        {"RightColumnThenSecondBlock",
            kRightColumn + left + Block(1, "a.example/") + Block(2, "site.example/") + "</div><div id=\"page\">",
            "site.example", "2"},
        {"NoLeftColumnStartsAtTheFirstResult",
            "<div>site.example</div>" + Block(1, "a.example/") + Block(2, "site.example/") + "<span class=\"nums\">",
            "site.example", "2"},
        {"EndsAtNums", twoBlocks + "<span class=\"nums\">site.example", "site.example", "-"},
        {"NumsOutranksAnEarlierFollower", twoBlocks + "<div id=\"rs\">site.example</div><span class=\"nums\">",
            "site.example", "2"},
        {"NumsBeforeTheResultsDoesNotEndThem",
            "<span class=\"nums\">" + left + Block(1, "a.example/") + Block(2, "site.example/") + "<div id=\"rs\">",
            "site.example", "2"},
        {"EndsAtRelatedSearches", twoBlocks + "<div id=\"rs\">site.example", "site.example", "-"},
        {"EndsAtPager", twoBlocks + "<div id=\"page\">site.example", "site.example", "-"},
        {"EndsAtBottom", twoBlocks + "<div id=\"content_bottom\">site.example", "site.example", "-"},
        {"EndsAtFoot", twoBlocks + "<div id=\"foot\">site.example", "site.example", "-"},
        {"EndsAtTheEarliestFollower", twoBlocks + "<div id=\"foot\">site.example<div id=\"rs\">", "site.example", "-"},
        {"WithoutAnyEndTheRegionRunsToThePageEnd", twoBlocks + "<div>site.example</div>", "site.example", "2"},
        {"NoResultBlock", left + "<div>site.example</div>", "site.example", "-"},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page);
        EXPECT_EQ(page.RankOf(c.site).RankText(), c.rank) << c.name;
    }
}

TEST(ResultPage, TargetOfTheRankedBlock)
{
    const std::string left = "<div id=\"content_left\">";
    const std::string spaced =
        "<div class=\"result c-container \" id=\"1\" srcid=\"1599\"><h3 class=\"t\"><a\n"
        "\tdata-click=\"{'T':'1'}\"\n        href = \"http://l/spaced\"\n\n\t\ttarget=\"_blank\"\n"
        ">t</a></h3><a class=\"c-showurl\">site.example/</a></div>";
    auto aladdin = [](const std::string& mu) {
        return "<div class=\"result-op c-container xpath-log\" srcid=\"1547\" id=\"1\" tpl=\"bk_polysemy\"" + mu +
            " data-click=\"{}\"><h3 class=\"t\"><a href=\"http://l/op\" target=\"_blank\">t</a></h3>"
            "<span class=\"c-showurl\">site.example</span></div>";
    };
    struct Case {
        const char* name;
        std::string page;
        std::string site;
        std::string ownAddress;
        std::string link;
    } cases[] = {
        {"PlainHref", left + Block(1, "site.example/"), "site.example", "", "http://l/1"},
        {"BlanksAroundTheEquals", left + spaced, "site.example", "", "http://l/spaced"},
        {"HrefThatIsNoQuotedAttributeIsPassedOver",
            left +
                "<div class=\"result\" id=\"1\" srcid=\"1\"><a data-href=x href=\"http://l/q\" target=_blank>"
                "site.example",
            "site.example", "", "http://l/q"},
        {"OwnAddress", left + aladdin(" mu=\"http://own.example/p\""), "site.example", "http://own.example/p", ""},
        {"SiteNamedInTheOwnAddressItselfDecoded", left + aladdin(" mu=\"http://site.example/p?a=1&amp;b=2\""),
            "site.example", "http://site.example/p?a=1&b=2", ""},
        {"PlaceholderOwnAddressLeavesTheLink", left + aladdin(" mu=\"http://nourl.ubs.baidu.com/61344\""),
            "site.example", "", "http://l/op"},
        {"CardPlaceholderOwnAddressLeavesTheLink", left + aladdin(" mu=\"http://28608.recommend_list.baidu.com\""),
            "site.example", "", "http://l/op"},
        {"EngineSiteRealAddressStays", left + aladdin(" mu=\"https://baike.baidu.com/item/x/1\""), "site.example",
            "https://baike.baidu.com/item/x/1", ""},
        // A card's inner element carries id="2" before block 2's own tag.
        {"NestedIdIsNotTheBlock",
            left + "<div class=\"result-op\" srcid=\"9\" id=\"1\"><div id=\"2\" mu=\"http://wrong.example/\">"
                   "<a href=\"http://l/wrong\" target=\"_blank\">x</a></div></div>" +
                Block(2, "site.example/"),
            "site.example", "", "http://l/2"},
        // A page past the first (ids 81 on) without ids in its blocks is read by position.
        {"BlockWithoutItsIdByPosition",
            left + "<div class=\"result\" srcid=\"1\"><a href=\"http://l/a\" target=\"_blank\">a.example</a></div>"
                   "<div class=\"result\" srcid=\"1\"><a href=\"http://l/b\" target=\"_blank\">site.example</a></div>",
            "site.example", "", "http://l/b"},
        {"EmptyOwnAddressLeavesTheLink", left + aladdin(" mu=\"\""), "site.example", "", "http://l/op"},
        {"OwnAddressOfALaterTagIsNotTheBlocks", left + aladdin("") + "<i mu=\"http://other/\">", "site.example", "",
            "http://l/op"},
        {"NoTargetBehindTheId", left + "<div class=\"result\" id=\"1\" srcid=\"1\"><a href=\"http://l/x\">site.example",
            "site.example", "", ""},
        {"RankZeroHasNoBlock", left + "<div class=\"result\" data-x=\"site.example\" id=\"1\" srcid=\"1\">",
            "site.example", "", ""},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page);
        const ResultTarget target = page.TargetOfRank(page.RankOf(c.site));
        EXPECT_EQ(target.ownAddress, c.ownAddress) << c.name;
        EXPECT_EQ(target.link, c.link) << c.name;
    }
}

// Ranks and targets on a page past the first. The engine numbers its blocks across pages, so
// where a page's ids run past its pn a block's rank is its id, whatever came before (a first
// page longer than the step overlaps the next one); where they do not, the place counts on
// from the results read before, and the block is found by its place.
TEST(ResultPage, LaterPageNumbering)
{
    const std::string left = "<div id=\"content_left\">";
    auto idless = [](const std::string& shows) {
        return "<div class=\"result c-container \" srcid=\"1599\"><h3 class=\"t\"><a href=\"http://l/x\" "
               "target=\"_blank\">t</a></h3>" + shows + "</div>";
    };
    struct Case {
        const char* name;
        std::string page;
        PagePlace place;
        std::string rank;
        std::string link;
        std::vector<long long> numbers;
    } cases[] = {
        {"ids count across pages", left + Block(41, "a.example/") + Block(42, "site.example/"), {40, 40}, "42",
            "http://l/42", {41, 42}},
        {"a first page of 13 overlaps the page at pn=10",
            left + Block(11, "a.example/") + Block(12, "a.example/") + Block(13, "a.example/") +
                Block(14, "site.example/"),
            {10, 13}, "14", "http://l/14", {11, 12, 13, 14}},
        {"ids from 1 again: the place counts on", left + Block(1, "a.example/") + Block(2, "site.example/"), {40, 40},
            "42", "http://l/2", {41, 42}},
        {"no ids", left + idless("a.example/") + idless("site.example/"), {20, 23}, "25", "http://l/x", {24, 25}},
        {"a block without an id follows the one before", left + Block(31, "a.example/") + idless("site.example/"),
            {30, 30}, "32", "http://l/x", {31, 32}},
        {"a first page counts places, whatever its ids", left + Block(7, "a.example/") + Block(9, "site.example/"),
            {0, 0}, "2", "http://l/9", {1, 2}},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page, c.place);
        const SiteRank rank = page.RankOf("site.example");
        EXPECT_EQ(rank.RankText(), c.rank) << c.name;
        EXPECT_EQ(page.TargetOfRank(rank).link, c.link) << c.name;
        EXPECT_EQ(page.BlockNumbers(), c.numbers) << c.name;
    }
}

// The engine's ads are cut whole, nested elements and all: an advertiser is not present by its
// ad, and the ad takes no number. Only an element whose class holds EC_result is an ad.
TEST(ResultPage, AdsAreNoResults)
{
    const std::string left = "<div id=\"content_left\">";
    const std::string ad = "<div id=\"3001\" class=\"EC_result c-container\" data-landurl=\"https://ad.example/\">"
                           "<div><div>ad.example</div></div><span>" + Gbk("广告") + "</span></div>";
    struct Case {
        const char* name;
        std::string page;
        std::string site;
        std::string rank;
    } cases[] = {
        {"an advertiser at the top", left + ad + Block(1, "a.example/") + Block(2, "site.example/"), "ad.example", "-"},
        {"results after a top ad", left + ad + Block(1, "a.example/") + Block(2, "site.example/"), "site.example",
            "2"},
        {"an ad between results", left + Block(1, "a.example/") + ad + Block(2, "site.example/"), "site.example", "2"},
        {"an ad with a block marker",
            left + "<div class=\"EC_result\" srcid=\"1599\" id=\"3002\">ad.example</div>" + Block(1, "site.example/"),
            "site.example", "1"},
        {"an ad never closed runs to the next block",
            left + Block(1, "a.example/") + "<div class=\"EC_result\"><div>ad.example" + Block(2, "site.example/"),
            "ad.example", "-"},
        {"...and the block after it stays", left + Block(1, "a.example/") + "<div class=\"EC_result\"><div>x" +
                Block(2, "site.example/"),
            "site.example", "2"},
        {"EC_result in a text is no ad", left + Block(1, "EC_result site.example/"), "site.example", "1"},
        {"EC_result in another attribute is no ad",
            left + Block(1, "a.example/") + "<div data-x=\"EC_result\">site.example</div>", "site.example", "1"},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page + "</div>");
        EXPECT_EQ(page.RankOf(c.site).RankText(), c.rank) << c.name;
    }
}

// The pager's 下一页 link tells the next page's pn, its address decoded; a link without pn
// still shows a next page.
TEST(ResultPage, NextPageNumberFromThePager)
{
    const std::string results = Gbk("<div id=\"content_left\">") + Block(1, "a.example/") + "</div>";
    struct Case {
        const char* name;
        std::string pager;
        bool hasNext;
        std::optional<long long> pn;
    } cases[] = {
        {"escaped address", "<div id=\"page\"><a href=\"/s?wd=x&amp;pn=10&amp;oq=x\" class=\"n\">下一页&gt;</a>", true,
            10},
        {"pn first", "<div id=\"page\"><a class=\"n\" href=\"/s?pn=20&wd=x\">下一页 &gt;</a>", true, 20},
        {"a parameter ending in pn is not pn",
            "<div id=\"page\"><a href=\"/s?wd=x&rsv_pn=70\">下一页</a>", true, std::nullopt},
        {"no pn", "<div id=\"page\"><a href=\"/s?wd=x\">下一页</a>", true, std::nullopt},
        {"the previous page only", "<div id=\"page\"><a href=\"/s?wd=x&pn=0\">上一页</a>", false, std::nullopt},
        {"下一页 outside a link", "<div id=\"page\"><span>下一页</span>", false, std::nullopt},
        {"no pager", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ResultPage page(results + Gbk(c.pager) + "</div>");
        EXPECT_EQ(page.HasNextPage(), c.hasNext) << c.name;
        EXPECT_EQ(page.NextPageNumber(), c.pn) << c.name;
    }
}

// The engine's AI answer: it keeps its number, but what it quotes is no result.
TEST(ResultPage, AiAnswerIsNoResult)
{
    const std::string left = "<div id=\"content_left\">";
    auto ai = [](const std::string& tpl, const std::string& content) {
        return "<div class=\"result-op c-container new-pmd\" srcid=\"62999\" id=\"1\" tpl=\"" + tpl +
            "\" mu=\"http://nourl.ubs.baidu.com/61344\"><!--s-data:{\"url\":\"https://quoted.example/a\"}-->" +
            content + "</div>";
    };
    const std::string entries = "<div class=\"ai-entry\" id=\"2\"><a href=\"https://site.example/x\" "
                                "target=\"_blank\">site.example</a></div>";
    struct Case {
        const char* name;
        std::string page;
        std::string site;
        std::string rank;
        bool cited;
    } cases[] = {
        {"CitedOnlyIsAbsent", left + ai("new_baikan_index", entries) + Block(2, "a.example/"), "quoted.example", "-",
            true},
        {"CitedSiteRanksByItsOwnBlock", left + ai("new_baikan_index", entries) + Block(2, "site.example/"),
            "site.example", "2", true},
        {"AiTemplatePrefix", left + ai("ai_agent_answer", entries) + Block(2, "a.example/") + Block(3, "site.example/"),
            "site.example", "3", true},
        {"PlaceholderOfTheCardIsNoMention", left + ai("new_baikan_index", "") + Block(2, "a.example/"), "baidu.com",
            "-", false},
        {"NotCited", left + ai("new_baikan_index", entries) + Block(2, "other.example/"), "other.example", "2", false},
        {"AiAnswerLastRunsToTheEndOfResults",
            left + Block(1, "a.example/") + ai("new_baikan_index", entries) + "<div id=\"rs_new\">x</div>",
            "site.example", "-", true},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page);
        EXPECT_TRUE(page.HasAiAnswer()) << c.name;
        EXPECT_EQ(page.RankOf(c.site).RankText(), c.rank) << c.name;
        EXPECT_EQ(page.AiAnswerCites(c.site), c.cited) << c.name;
    }
    // Other cards stay results, whatever their template says besides.
    const ResultPage plain(left + "<div class=\"result-op\" srcid=\"1\" id=\"1\" tpl=\"bk_ai_like\">site.example</div>");
    EXPECT_FALSE(plain.HasAiAnswer());
    EXPECT_EQ(plain.RankOf("site.example").RankText(), "1");
    EXPECT_FALSE(plain.AiAnswerCites("site.example"));
}

TEST(ResultPage, PagerAndBlocks)
{
    const std::string left = "<div id=\"content_left\">";
    const std::string blocks = left + Block(1, "a.example/") + Block(2, "b.example/") + "</div>";
    const std::string next = Gbk("下一页");
    struct Case {
        const char* name;
        std::string page;
        bool hasNext;
        long long blocks;
    } cases[] = {
        {"ClassicPager", blocks + "<div id=\"page\" ><a href=\"/s?pn=10\" class=\"n\">" + next + "&gt;</a>", true,
            2},
        {"TodaysPagerInItsBlock",
            blocks + "<div class=\"result-op c-container\" tpl=\"app/page\" srcid=\"50100\"><div id=\"page\" "
                     "class=\"page_2AziB\"><!--s-data:{\"nextLink\":\"/s?pn=10\"}--><a class=\"n\" href=\"/s?pn=10\">" +
                next + " &gt;</a></div></div>",
            true, 2},
        {"LastPageShowsOnlyPrevious", blocks + "<div id=\"page\" ><a href=\"/s?pn=0\">" + Gbk("上一页") + "</a>",
            false, 2},
        {"NextPageTextOutsideALink", blocks + "<div id=\"page\" ><span>" + next + "</span>", false, 2},
        {"NextPageLinkWithoutPager", blocks + "<a href=\"/s?pn=10\">" + next + "</a>", false, 2},
        {"RelatedSearchesNewEndTheRegion", blocks + "<div id=\"rs_new\">" + Block(3, "c.example/"), false, 2},
        {"NoBlocks", left + "</div>", false, 0},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page);
        EXPECT_EQ(page.HasNextPage(), c.hasNext) << c.name;
        EXPECT_EQ(page.BlockCount(), c.blocks) << c.name;
    }
    const ResultPage related(blocks + "<div id=\"rs_new\"><a>site.example</a></div>");
    EXPECT_EQ(related.RankOf("site.example").RankText(), "-");
}

TEST(ResultPage, PlaceholderAddresses)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"http://nourl.ubs.baidu.com/61344", true},
        {"HTTP://NOURL.UBS.BAIDU.COM", true},
        {"http://28608.recommend_list.baidu.com", true},
        {"http://3108.lightapp.baidu.com/Python", true},
        {"https://28608.recommend_list.baidu.com:443/x", true},
        {"https://baike.baidu.com/item/x/1", false},
        {"http://www.baidu.com/link?url=x", false},
        {"http://a1.recommend_list.baidu.com", false},
        {"http://1.2.recommend_list.baidu.com", false},
        {"http://28608.baidu.com", false},
        {"http://28608.card.baidu.com.example/", false},
        {"https://site.example/p", false},
        {"", false},
    };
    for (const auto& [address, placeholder] : cases)
        EXPECT_EQ(IsPlaceholderAddress(address), placeholder) << address;
}

TEST(ResultPage, AttributeValueDecoding)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"http://s.example/p?a=1&amp;b=2&amp;c=3", "http://s.example/p?a=1&b=2&c=3"},
        {"&lt;&gt;&quot;&apos;&#39;&#x2F;", "<>\"''/"},
        {"&amp;amp;", "&amp;"},
        {"a&b=1&c", "a&b=1&c"},
        {"&unknown;&#;&#x;&#20013;", "&unknown;&#;&#x;&#20013;"},
        {"&amp", "&amp"},
    };
    for (const auto& [value, decoded] : cases)
        EXPECT_EQ(DecodeAttributeValue(value), decoded) << value;
}

TEST(PageStatus, KindOfPage)
{
    const std::string results = "<div id=\"content_left\">" + Block(1, "a.example/") + "</div>";
    struct Case {
        const char* name;
        std::string page; // GBK
        std::string redirect;
        PageStatus status;
    } cases[] = {
        {"ResultBlocks", results, "", PageStatus::Results},
        {"ResultsMentioningAntispiderAreStillResults", results + "antispider", "", PageStatus::Results},
        {"NothingFound", Gbk("<div class=\"nors\"><p>很抱歉，没有找到与“<em>x</em>”相关的网页。"), "",
            PageStatus::NoResults},
        {"NoBytes", "", "", PageStatus::Failed},
        {"RedirectToVerification", "", "https://wappass.baidu.com/static/captcha/tuxing.html?&ak=1&backurl=x",
            PageStatus::Blocked},
        {"VerificationRedirectOutweighsItsBody", results, "https://WAPPASS.baidu.com/x", PageStatus::Blocked},
        {"VerificationTitle", Gbk("<html><head><title>百度安全验证</title></head></html>"), "", PageStatus::Blocked},
        {"VerificationScript", "<script src=\"https://wappass.baidu.com/static/machine/js/api/mkd.js\">", "",
            PageStatus::Blocked},
        {"AntispiderAddress", "<a href=\"/AntiSpider/check\">", "", PageStatus::Blocked},
        {"OtherRedirectWithoutBody", "", "https://www.baidu.com/s?wd=x", PageStatus::Failed},
        {"SecondVerificationHost", "", "https://seccaptcha.baidu.com/v1/webapi/verint/svcp.html?ak=1",
            PageStatus::Blocked},
        {"VerificationHostWithPortAndUser", "", "https://u@WapPass.Baidu.com:443", PageStatus::Blocked},
        {"AntispiderPath", "", "https://www.baidu.com/antispider/check?x=1", PageStatus::Blocked},
        {"AntispiderInTheQueryIsTheSearchWords", results, "https://www.baidu.com/s?wd=redir%20antispider&rn=100",
            PageStatus::Results},
        {"AntispiderInTheQueryWithoutBody", "", "https://www.baidu.com/s?wd=antispider", PageStatus::Failed},
        {"VerificationHostInTheQuery", results, "https://www.baidu.com/s?wd=wappass.baidu.com", PageStatus::Results},
        {"VerificationHostInTheFragment", results, "https://www.baidu.com/s#seccaptcha.baidu.com",
            PageStatus::Results},
        {"HostThatOnlyBeginsLikeVerification", results, "https://wappass.baidu.com.example/", PageStatus::Results},
        {"OtherRedirectWithBody", "<html>302 Found</html>", "https://www.baidu.com/s?wd=x", PageStatus::Unrecognised},
        {"SomeOtherPage", "<html><body>hello</body></html>", "", PageStatus::Unrecognised},
        {"ResultStartWithoutBlocks", "<div id=\"content_left\"><div class=\"result\">site</div>", "",
            PageStatus::Unrecognised},
    };
    for (const Case& c : cases) {
        const ResultPage page(c.page);
        EXPECT_EQ(ClassifyPage(page, c.redirect), c.status) << c.name;
    }
}

TEST(PageStatus, WordsAndCounts)
{
    EXPECT_EQ(PageStatusWord(PageStatus::Results), "ok");
    EXPECT_EQ(PageStatusWord(PageStatus::NoResults), "none");
    EXPECT_EQ(PageStatusWord(PageStatus::Blocked), "blocked");
    EXPECT_EQ(PageStatusWord(PageStatus::Failed), "failed");
    EXPECT_EQ(PageStatusWord(PageStatus::Unrecognised), "unrecognised");
    EXPECT_EQ(PageStatusWord(PageStatus::Unread), "");

    PageStatusCounts counts;
    for (const PageStatus status : {PageStatus::Results, PageStatus::NoResults, PageStatus::Blocked,
             PageStatus::Blocked, PageStatus::Failed, PageStatus::Unrecognised, PageStatus::Unread})
        counts.Add(status);
    EXPECT_EQ(counts[PageStatus::Blocked], 2);
    EXPECT_EQ(counts[PageStatus::Results], 1);
    EXPECT_EQ(counts.Missing(), 4); // a page that found nothing is an answer, an unread one is none yet
}

} // namespace
} // namespace pellorin::query
