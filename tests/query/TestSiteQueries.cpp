// The query tasks against the fake engine: ranks, landing pages, hold and abandon.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "query/FetchPageText.h"
#include "query/PageStatus.h"
#include "query/ResultPage.h"
#include "query/SiteQueries.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

#include "support/Gbk.h"
#include "support/RecordingEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <semaphore>
#include <thread>

namespace pellorin::query {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using fake::ResultEntry;
using test::Gbk;
using test::RecordingEnvironment;
using namespace std::chrono_literals;

// Held as GBK bytes, the form the tasks get a keyword in; every page and behaviour for it is set
// under RawWd(kKeyword), so a query for kKeyword finds it.
const std::string kKeyword = Gbk("关键词");

// Gives the keyword as the engine is asked for it in wd, the key SetPage and SetKeywordBehaviour
// look pages up by; a plain key such as "target" works the same when a redirect names
// /s?wd=target.
std::string RawWd(const std::string& keyword)
{
    return web::UrlEncodeUtf8(keyword, true, true);
}

// Entries showing these domains in turn, with links the engine redirects to landing pages.
std::vector<ResultEntry> Entries(FakeEngine& engine, const std::vector<std::string>& domains)
{
    // Passes domains.size() as the count, so there is one entry per domain, in order: block k of
    // the built page shows domains[k-1].
    return fake::MakeLinkedEntries(engine, domains, domains.size(), "t");
}

std::string LandingOf(const ResultEntry& entry)
{
    const std::string id = entry.href.substr(entry.href.find("url=") + 4);
    return "http://" + entry.displayUrl.substr(0, entry.displayUrl.find('/')) + "/landing/" + id;
}

// A request for a result page has a target that starts with "/s?"; redirected searches count here
// too.
std::size_t SearchRequests(const FakeEngine& engine)
{
    std::size_t count = 0;
    for (const auto& request : engine.Requests())
        count += request.target.starts_with("/s?") ? 1 : 0;
    return count;
}

// Everything that is not a search, which in these tests is a request for a result's link to find
// its landing page.
std::size_t LinkRequests(const FakeEngine& engine)
{
    return engine.Requests().size() - SearchRequests(engine);
}

// Each run gets its own TaskControl, so it is never held or abandoned. Rows are 1-based and cells
// 0-based: row 1 is read back as Cell(0, ...).
void RunSingle(RecordingEnvironment& environment, const std::string& keyword = kKeyword, int row = 1)
{
    tasks::TaskControl control;
    SingleSiteQuery(row, keyword, environment, control);
}

// The rank is the block of the site's first mention, with ASCII letters matched in any case and a
// mention inside a longer domain counting too. Each case gets a fresh engine, so the request
// counts are its own.
TEST(SingleSiteQuery, RanksBySitesFirstMention)
{
    struct Case {
        const char* name;
        std::vector<std::string> domains; // block k shows domains[k-1]
        std::string domain;
        std::string rank;
    } cases[] = {
        {"ThirdBlock", {"a.example", "b.example", "site.example", "site.example"}, "site.example", "3"},
        {"FirstBlock", {"site.example", "b.example"}, "site.example", "1"},
        {"Absent", {"a.example", "b.example"}, "site.example", "-"},
        {"OtherLetterCaseOnThePage", {"a.example", "SITE.EXAMPLE"}, "site.example", "2"},
        {"OtherLetterCaseTyped", {"a.example", "a.example", "site.example"}, "Site.EXAMPLE", "3"},
        {"FirstMentionInAnyCaseCounts", {"SITE.example", "b.example", "site.example"}, "site.example", "1"},
        // In GBK 孌 is 8C 44 and 宒 is 8C 64 (the page is UTF-8): a trail byte never folds.
        {"ChineseTrailByteIsNoLetter", {"a.example", "宒.example"}, Gbk("孌.example"), "-"},
        {"PartOfALongerDomain", {"a.example", "www.site.example.org"}, "site.example", "2"},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        // The page is keyed by RawWd so that the task's single search finds it.
        engine.SetPage(RawWd(kKeyword), fake::BuildResultPage(Entries(engine, c.domains), "q"));
        // With landing off, no link is ever requested and the landing cell gets " ", unlike the ""
        // written when a landing was asked for and not found.
        RecordingEnvironment environment(engine.BaseUrl(), c.domain, /*landing=*/false);
        RunSingle(environment);
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.name;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), " ") << c.name;
        EXPECT_EQ(SearchRequests(engine), 1u) << c.name;
        EXPECT_EQ(LinkRequests(engine), 0u) << c.name;
    }
}

// The status and rank depend on the markers the reader looks for. With no page set, the result is
// Failed. Without the end marker (span class nums), the page is read to its end. With the end
// marker but no block start, the result is Unrecognised. A mention before the first block's id
// gives rank 0.
TEST(SingleSiteQuery, PagesWithoutResultsRegion)
{
    // data-site comes before id="1" in the same div, so the site is named before any block has
    // begun, which is what rank "0" counts.
    const std::string beforeFirstMarker =
        "<div class=\"result c-container \" data-site=\"site.example\" id=\"1\" srcid=\"1\"><a href=\"x\" "
        "target=\"_blank\">t</a></div><span class=\"nums\">";
    struct Case {
        const char* name;
        std::optional<std::string> page;
        std::string rank;
        PageStatus status;
    } cases[] = {
        {"EmptyPage", std::nullopt, "-", PageStatus::Failed},
        {"NoEndMarkerReadsToThePageEnd", "<div class=\"result\" id=\"1\" srcid=\"1\">site.example</div>", "1",
            PageStatus::Results},
        {"NoResultsStart", "<div>site.example</div><span class=\"nums\">", "-", PageStatus::Unrecognised},
        {"MentionBeforeFirstBlockMarker", beforeFirstMarker, "0", PageStatus::Results},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        // The EmptyPage case sets nothing, and what the engine answers then ends as Failed with
        // rank "-".
        if (c.page)
            engine.SetPage(RawWd(kKeyword), *c.page);
        RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/false);
        RunSingle(environment);
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.name;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), " ") << c.name;
        EXPECT_EQ(environment.PageStatusOf(0), c.status) << c.name;
    }
}

// The site is in blocks 2 and 3. The rank is 2, and its landing comes from entries[1], the first
// mention, not from the later block.
TEST(SingleSiteQuery, ResolvesTheLandingPageOfTheRankedResult)
{
    FakeEngine engine;
    const auto entries = Entries(engine, {"a.example", "site.example", "site.example"});
    engine.SetPage(RawWd(kKeyword), fake::BuildResultPage(entries, "q"));
    RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
    RunSingle(environment);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "2");
    EXPECT_EQ(environment.Cell(0, kLandingColumn), LandingOf(entries[1]));
    // There are two requests: the search, then the link of block 2. requests[1].target is the href
    // without the engine's base, so the task requests exactly the href it found.
    const auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, entries[1].href.substr(engine.BaseUrl().size()));
}

// When the rank is "-", there is nothing to resolve, so no link request is made and the landing
// cell gets " ".
TEST(SingleSiteQuery, AbsentSiteNeedsNoLandingPage)
{
    FakeEngine engine;
    engine.SetPage(RawWd(kKeyword), fake::BuildResultPage(Entries(engine, {"a.example"}), "q"));
    RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
    RunSingle(environment);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "-");
    EXPECT_EQ(environment.Cell(0, kLandingColumn), " ");
    EXPECT_EQ(LinkRequests(engine), 0u);
}

// The site is ranked, but the block gives no engine link to follow (an empty href, or an href that
// is no /link?url= link). The task asks for the search page again up to kLandingAttempts times in
// all. It writes "" and never makes a link request.
TEST(SingleSiteQuery, LandingLinkMissingIsTriedThreeTimes)
{
    struct Case {
        const char* name;
        std::string page;
        std::string rank;
    } cases[] = {
        {"NoHref", fake::BuildResultPage({ResultEntry{"site.example/", "", "t"}}, "q"), "1"},
        {"NoTargetBehindBlock",
            "<div class=\"result\" id=\"1\" srcid=\"1\"><a href=\"http://x/\">site.example</a></div><span "
            "class=\"nums\">",
            "1"},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.SetPage(RawWd(kKeyword), c.page);
        RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
        RunSingle(environment);
        EXPECT_EQ(environment.Cell(0, kRankColumn), c.rank) << c.name;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), "") << c.name;
        EXPECT_EQ(SearchRequests(engine), static_cast<std::size_t>(kLandingAttempts)) << c.name;
        EXPECT_EQ(LinkRequests(engine), 0u) << c.name;
    }
}

TEST(SingleSiteQuery, RankZeroWritesAnEmptyLandingAtOnce)
{
    // No block carries id 0, so asking for the page again could never find its link.
    const std::string rankZero = "<div class=\"result c-container \" data-site=\"site.example\" id=\"1\" srcid=\"1\">"
                                 "<a href=\"http://127.0.0.1:1/x\" target=\"_blank\">t</a></div><span class=\"nums\">";
    // The href points at port 1 of the loopback, but the single request counted below shows it is
    // never followed and the page is not asked for again, unlike the previous test.
    FakeEngine engine;
    engine.SetPage(RawWd(kKeyword), rankZero);
    RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
    RunSingle(environment);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "0");
    EXPECT_EQ(environment.Cell(0, kLandingColumn), "");
    EXPECT_EQ(engine.Requests().size(), 1u);
}

// Covers how a link's answer becomes the landing. A Location header is written as it stands, even
// a relative one, and its name matches in any case. An answer without Location, a link the engine
// does not know and a host that does not answer all give "".
TEST(SingleSiteQuery, LandingAnswers)
{
    // `gone` is destroyed at the end of the block, so its base URL is left pointing at a port its
    // server no longer serves.
    std::string unreachable;
    {
        FakeEngine gone;
        unreachable = gone.BaseUrl() + "/link?url=gone";
    }
    Behaviour relative;
    relative.status = 302;
    relative.headers = {{"Location", "/landing/relative"}};
    // The header name is in lower case, to show the lookup ignores case.
    Behaviour absolute;
    absolute.status = 301;
    absolute.headers = {{"location", "http://www.site.example/a?b=1&c=2"}};
    Behaviour plain;
    plain.body = "no redirect here";

    // An empty linkTarget picks the unreachable URL. Only non-empty targets get a behaviour and
    // the exact-request check.
    struct Case {
        const char* name;
        std::string linkTarget; // path and query of the link on the engine; empty for the unreachable link
        std::optional<Behaviour> answer;
        std::string landing;
    } cases[] = {
        {"RelativeLocation", "/link?url=r", relative, "/landing/relative"},
        {"AbsoluteLocationAnyHeaderCase", "/link?url=a", absolute, "http://www.site.example/a?b=1&c=2"},
        {"AmpersandEntityRequestedAsItStands", "/link?url=a&amp;b", relative, "/landing/relative"},
        {"AnswerWithoutLocation", "/link?url=p", plain, ""},
        {"UnknownLink", "/link?url=unknown", std::nullopt, ""},
        {"Unreachable", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        const std::string href = c.linkTarget.empty() ? unreachable : engine.BaseUrl() + c.linkTarget;
        engine.SetPage(RawWd(kKeyword), fake::BuildResultPage({ResultEntry{"site.example/", href, "t"}}, "q"));
        // The behaviour is bound to the link's path, so only that request gets the redirect or
        // plain answer.
        if (c.answer)
            engine.SetPathBehaviour(c.linkTarget, *c.answer);
        RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
        RunSingle(environment);
        EXPECT_EQ(environment.Cell(0, kRankColumn), "1") << c.name;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), c.landing) << c.name;
        EXPECT_EQ(SearchRequests(engine), 1u) << c.name;
        // The unreachable link's request never reaches this engine, so only the search is counted
        // there.
        if (!c.linkTarget.empty()) {
            const auto requests = engine.Requests();
            ASSERT_EQ(requests.size(), 2u) << c.name;
            EXPECT_EQ(requests[1].target, c.linkTarget) << c.name;
        }
    }
}

// The same 302 is one result for each task. The single-site task takes it as the answer and gets
// rank "-". The multi-site task follows Location to the page set under "target", where the site is
// in block 2.
TEST(SiteQueries, SingleSiteKeepsARedirectWhileMultiSiteFollowsIt)
{
    FakeEngine engine;
    engine.SetPage("target", fake::BuildResultPage(Entries(engine, {"a.example", "site.example"}), "q"));
    Behaviour redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/s?wd=target&rn=100"}};
    // The body is left empty on purpose, since the single-site task's Failed status comes from a
    // redirect that has no body.
    redirect.body = "";
    engine.SetKeywordBehaviour(RawWd(kKeyword), redirect);

    RecordingEnvironment single(engine.BaseUrl(), "site.example");
    RunSingle(single);
    EXPECT_EQ(single.Cell(0, kRankColumn), "-");
    EXPECT_EQ(single.PageStatusOf(0), PageStatus::Failed); // a redirect without a body

    RecordingEnvironment multi(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), multi, control);
    EXPECT_EQ(multi.Cell(0, 2), "2");
    EXPECT_EQ(multi.PageStatusOf(0), PageStatus::Results);
}

// A 3 s answer against a 300 ms time-out fails the first row with "-". Row 2 then still ranks "1",
// so one time-out does not spoil later runs in the same environment.
TEST(SiteQueries, ASearchSlowerThanTheRunsTimeOutIsADash)
{
    FakeEngine engine;
    Behaviour late;
    late.delay = 3s;
    engine.SetKeywordBehaviour(RawWd(kKeyword), late);
    engine.SetPage("on-time", fake::BuildResultPage(Entries(engine, {"site.example"}), "q"));

    RecordingEnvironment environment(engine.BaseUrl(), "site.example");
    environment.SetRequestTimeout(300ms);
    RunSingle(environment, kKeyword, 1);
    RunSingle(environment, "on-time", 2);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "-");
    EXPECT_EQ(environment.Cell(1, kRankColumn), "1");

    tasks::TaskControl control;
    // The multi-site task keeps the same time-out. Its first site's rank is in column 2 of row 3,
    // read at index 2.
    MultiSiteQuery(3, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
    EXPECT_EQ(environment.Cell(2, 2), "-");
}

TEST(SiteQueries, KeywordsNoSearchEngineTakesGiveADash)
{
    // A keyword of 10 MB makes a 30 MB address, which neither the client nor a server takes;
    // bytes that are no GBK and NUL bytes are sent as far as they go.
    FakeEngine engine;
    // The engine answers keywords it has no page for, so any query that reaches it gets a page.
    engine.SetGenerateUnknown(true);
    RecordingEnvironment environment(engine.BaseUrl(), "example.com");
    // 10 000 000 bytes of 0xB0. The rank is "-", and the single request checked below shows this
    // query never reached the engine.
    RunSingle(environment, std::string(10'000'000, '\xB0'), 1);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "-");
    // The length 7 keeps the embedded NUL and "tail" in the string, which a plain C string would
    // cut off at the NUL.
    RunSingle(environment, std::string("\xFF\x81\0tail", 7), 2);
    // Cell returns "<unset>" for a cell never written, so this checks the task wrote some rank.
    EXPECT_NE(environment.Cell(1, kRankColumn), "<unset>");
    ASSERT_EQ(engine.Requests().size(), 1u);
    EXPECT_EQ(engine.Requests()[0].target, "/s?wd=%EF%A3%B5%3F&rn=100"); // U+F8F5 (0xFF), "?", then the NUL ends it
}

// The site is in block 5 of five. An empty site text ranks "0". Repeated sites are ranked each
// time. 150 sites are handled as easily as 2.
TEST(MultiSiteQuery, RanksEverySiteOfTheList)
{
    struct Case {
        const char* name;
        bool emptyPage;
        SiteList sites;
        std::vector<std::string> ranks;
    } cases[] = {
        {"SecondSiteInFifthBlock", false, {"x.example", "site.example", "y.example"}, {"-", "5", "-"}},
        {"RepeatedSite", false, {"site.example", "site.example"}, {"5", "5"}},
        {"EmptySiteText", false, {"", "site.example"}, {"0", "5"}},
        {"OtherLetterCase", false, {"A.EXAMPLE", "Site.Example"}, {"1", "5"}},
        {"EmptyPage", true, {"", "site.example", "a.example"}, {"-", "-", "-"}},
        {"ManySites", false, SiteList(150, "site.example"), std::vector<std::string>(150, "5")},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        if (!c.emptyPage) {
            const auto entries = Entries(engine, {"a.example", "b.example", "c.example", "d.example", "site.example"});
            engine.SetPage(RawWd(kKeyword), fake::BuildResultPage(entries, "q"));
        }
        RecordingEnvironment environment(engine.BaseUrl());
        tasks::TaskControl control;
        // Row 4 is read at index 3. Site k goes to column k+1, so the first site is in column 2.
        MultiSiteQuery(4, kKeyword, std::make_shared<SiteList>(c.sites), environment, control);
        for (std::size_t k = 0; k < c.ranks.size(); ++k)
            EXPECT_EQ(environment.Cell(3, static_cast<int>(k) + 2), c.ranks[k]) << c.name << " site " << k + 1;
        // The multi-site task leaves columns 0 and 1 alone. It writes exactly one cell per site,
        // even when the page is empty and every rank is "-".
        EXPECT_EQ(environment.Cell(3, 0), "<unset>") << c.name;
        EXPECT_EQ(environment.Cell(3, 1), "<unset>") << c.name;
        EXPECT_EQ(environment.Writes(), static_cast<int>(c.sites.size())) << c.name;
    }
}

TEST(SingleSiteQuery, LandingOfSpacedLinksAndOwnAddresses)
{
    // The link registered here is what the engine redirects /link?url=spaced to.
    FakeEngine engine;
    engine.SetLink("spaced", "http://www.site.example/spaced");
    // The href has a newline and spaces around its "=", and the site is split by <b> in the
    // display URL. Both must still be found.
    const std::string spaced = "<div id=\"content_left\"><div class=\"result c-container \" id=\"1\" srcid=\"1599\">"
                               "<h3 class=\"t\"><a\n data-click=\"{}\"\n href = \"" +
        engine.BaseUrl() +
        "/link?url=spaced\"\n\n target=\"_blank\">t</a></h3>"
        "<a class=\"c-showurl\">www.<b>site.example</b>/</a></div></div><div id=\"rs\">";
    // The block names its own address in mu. Its link would also lead to /spaced, so the landing
    // written and the single request show that mu was taken without following the link.
    const std::string own =
        "<div id=\"content_left\"><div class=\"result-op c-container xpath-log\" srcid=\"1547\" "
        "id=\"1\" tpl=\"bk_polysemy\" mu=\"http://www.site.example/own\"><h3 class=\"t\"><a href=\"" +
        engine.BaseUrl() + "/link?url=spaced\" target=\"_blank\">t</a></h3></div></div><div id=\"foot\">";
    struct Case {
        const char* name;
        std::string page;
        std::string landing;
        std::size_t requests;
    } cases[] = {
        {"SpacedLinkIsResolved", spaced, "http://www.site.example/spaced", 2},
        {"OwnAddressNeedsNoRequest", own, "http://www.site.example/own", 1},
    };
    for (const Case& c : cases) {
        // The engine is shared by both cases. Clearing its requests and replacing the page keeps
        // each case's request count its own.
        engine.ClearRequests();
        engine.SetPage(RawWd(kKeyword), c.page);
        RecordingEnvironment environment(engine.BaseUrl(), "www.site.example", /*landing=*/true);
        RunSingle(environment);
        EXPECT_EQ(environment.Cell(0, kRankColumn), "1") << c.name;
        EXPECT_EQ(environment.Cell(0, kLandingColumn), c.landing) << c.name;
        EXPECT_EQ(engine.Requests().size(), c.requests) << c.name;
    }
}

// The engine's verification page in its two forms: a redirect to it, and the page itself.
TEST(SiteQueries, VerificationPageIsABlockedPage)
{
    // A synthetic page in the shape of the engine's verification page.
    const std::string verificationPage =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title>"
        "<link rel=\"stylesheet\" href=\"https://ppui-static-wap.cdn.bcebos.com/static/touch/css/api/mkdjump.css\">"
        "</head><body><div class=\"timeout hide\"><p class=\"timeout-title\">网络不给力，请稍后重试</p></div>"
        "<script src=\"https://wappass.baidu.com/static/machine/js/api/mkd.js\"></script></body></html>";
    Behaviour redirect;
    redirect.status = 302;
    // Named as text only: a task never requests it.
    redirect.headers = {{"Location",
        "https://wappass.baidu.com/static/captcha/tuxing.html?&ak=c27bbc89afca0463650ac9bde68ebe06"
        "&backurl=https%3A%2F%2Fwww.baidu.com%2Fs%3Fwd%3Dx"}};
    redirect.body = "";
    Behaviour page;
    page.body = verificationPage;

    // Both forms end as Blocked with rank "-" after one request. The redirect is not followed and
    // no landing is tried, though landing is on.
    for (const auto& [name, answer] : {std::pair{"Redirect", redirect}, std::pair{"Page", page}}) {
        FakeEngine engine;
        engine.SetKeywordBehaviour(RawWd(kKeyword), answer);
        RecordingEnvironment single(engine.BaseUrl(), "baidu.com", /*landing=*/true);
        RunSingle(single);
        EXPECT_EQ(single.Cell(0, kRankColumn), "-") << name;
        EXPECT_EQ(single.PageStatusOf(0), PageStatus::Blocked) << name;
        EXPECT_EQ(engine.Requests().size(), 1u) << name;
    }

    // The multi-site task follows redirects, but never to the verification page. Here the
    // engine itself answers at an address that names it; following would show as a second
    // request and a result page.
    FakeEngine engine;
    Behaviour toVerification;
    toVerification.status = 302;
    // The path begins with the verification host's name on this same engine, so only the text of
    // the address can tell the task not to follow it.
    toVerification.headers = {{"Location", "/wappass.baidu.com/static/captcha/tuxing.html?backurl=x"}};
    engine.SetKeywordBehaviour(RawWd(kKeyword), toVerification);
    Behaviour trap;
    trap.body = fake::BuildResultPage(Entries(engine, {"site.example"}), "q");
    // Serves a result page where the site is in block 1, so a task that followed the redirect
    // would rank it "1" instead of "-".
    engine.SetPathBehaviour("/wappass.baidu.com/static/captcha/tuxing.html?backurl=x", trap);
    RecordingEnvironment multi(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), multi, control);
    EXPECT_EQ(multi.Cell(0, 2), "-");
    EXPECT_EQ(multi.PageStatusOf(0), PageStatus::Blocked);
    EXPECT_EQ(engine.Requests().size(), 1u);
}

// A redirect is judged by where it leads, not by the search words it repeats in its query.
TEST(MultiSiteQuery, FollowsRedirectsWhoseQueryNamesVerification)
{
    // Every location is a search (/s?) for "target". The verification words appear only in its
    // query string: in oq, in from, and as a host inside the value of u, both encoded and not.
    struct Case {
        const char* name;
        std::string keyword;
        std::string location;
    } cases[] = {
        {"AntispiderKeyword", "redir antispider", "/s?wd=target&rn=100&oq=redir%20antispider"},
        {"AntispiderParameter", "redir x", "/s?wd=target&rn=100&from=antispider"},
        {"VerificationHostInTheQuery", "redir y", "/s?wd=target&rn=100&u=https%3A//wappass.baidu.com/"},
        {"VerificationHostInTheQueryUnencoded", "redir z", "/s?wd=target&rn=100&u=https://seccaptcha.baidu.com/x"},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.SetPage("target", fake::BuildResultPage(Entries(engine, {"a.example", "site.example"}), "q"));
        Behaviour redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", c.location}};
        engine.SetKeywordBehaviour(RawWd(c.keyword), redirect);
        RecordingEnvironment environment(engine.BaseUrl());
        tasks::TaskControl control;
        MultiSiteQuery(1, c.keyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
        EXPECT_EQ(environment.Cell(0, 2), "2") << c.name;
        EXPECT_EQ(environment.PageStatusOf(0), PageStatus::Results) << c.name;
        // Two searches are counted: the keyword's redirect, then the followed /s?wd=target.
        EXPECT_EQ(SearchRequests(engine), 2u) << c.name;
    }
}

TEST(MultiSiteQuery, EndlessRedirectsCountAsAFailedRequest)
{
    FakeEngine engine;
    Behaviour loop;
    loop.status = 302;
    // Both the keyword and "loop" redirect to /s?wd=loop. After the first hop, every answer points
    // back at itself.
    loop.headers = {{"Location", "/s?wd=loop&rn=100"}};
    engine.SetKeywordBehaviour("loop", loop);
    engine.SetKeywordBehaviour(RawWd(kKeyword), loop);
    RecordingEnvironment environment(engine.BaseUrl());
    tasks::TaskControl control;
    MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
    EXPECT_EQ(environment.Cell(0, 2), "-");
    EXPECT_EQ(environment.PageOutcomeOf(0), PageOutcome(PageStatus::Failed, FailureReason::Network));
    // The first request plus kMostRedirects followed hops, after which the task gives up with
    // Failed and Network.
    EXPECT_EQ(SearchRequests(engine), static_cast<std::size_t>(kMostRedirects) + 1);
}

TEST(SiteQueries, AFailedRequestTellsWhy)
{
    FakeEngine engine;
    // hang, reset, empty and huge each make the engine fail in one way. The request's time-out
    // (500 ms, set below) is what ends the hang.
    engine.SetKeywordBehaviour(RawWd("hang"), Behaviour{.hang = true});
    engine.SetKeywordBehaviour(RawWd("reset"), Behaviour{.reset = true});
    engine.SetKeywordBehaviour(RawWd("empty"), Behaviour{.body = ""});
    // One byte over the client's body limit is enough to be reported as TooLarge.
    engine.SetKeywordBehaviour(RawWd("huge"), Behaviour{.generatedBodyBytes = web::kMaxBodyBytes + 1});
    engine.SetPage(RawWd("fine"), fake::BuildResultPage(Entries(engine, {"site.example"}), "q"));
    std::string refusing;
    {
        FakeEngine closed;
        refusing = closed.BaseUrl();
    }
    const struct {
        const char* keyword;
        std::string searchBase;
        PageOutcome page;
    } cases[] = {
        {"hang", engine.BaseUrl(), {PageStatus::Failed, FailureReason::Timeout}},
        {"fine", refusing, {PageStatus::Failed, FailureReason::Connect}},
        {"reset", engine.BaseUrl(), {PageStatus::Failed, FailureReason::Network}},
        {"empty", engine.BaseUrl(), {PageStatus::Failed, FailureReason::Empty}},
        {"huge", engine.BaseUrl(), {PageStatus::Failed, FailureReason::TooLarge}},
        {"fine", engine.BaseUrl(), PageStatus::Results},
    };
    for (const auto& c : cases) {
        for (const bool multiSite : {false, true}) {
            // Each case and task gets its own environment on the case's base URL. This is how the
            // same keyword "fine" both fails and succeeds.
            RecordingEnvironment environment(c.searchBase, "site.example", /*landing=*/false);
            environment.SetRequestTimeout(500ms);
            tasks::TaskControl control;
            if (multiSite)
                MultiSiteQuery(1, c.keyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
            else
                SingleSiteQuery(1, c.keyword, environment, control);
            const PageOutcome page = environment.PageOutcomeOf(0);
            EXPECT_EQ(page.status, c.page.status) << c.keyword << " " << multiSite;
            EXPECT_EQ(FailureReasonWord(page.reason), FailureReasonWord(c.page.reason)) << c.keyword << " " << multiSite;
        }
    }
}

TEST(SiteQueries, HeldTaskWritesNothingUntilReleased)
{
    FakeEngine engine;
    // The keyword's behaviour below replaces this page with the same one, delayed by 300 ms.
    engine.SetPage(RawWd(kKeyword), fake::BuildResultPage(Entries(engine, {"site.example"}), "q"));
    Behaviour slow;
    slow.delay = 300ms;
    slow.body = fake::BuildResultPage(Entries(engine, {"site.example"}), "q");
    engine.SetKeywordBehaviour(RawWd(kKeyword), slow);

    RecordingEnvironment environment(engine.BaseUrl(), "site.example");
    tasks::TaskControl control;
    // The task runs on its own thread so the test can hold it while it waits.
    auto task = std::async(std::launch::async, [&] { SingleSiteQuery(1, kKeyword, environment, control); });
    ASSERT_TRUE(engine.WaitForRequests(1, 5s));
    // The hold comes only once the request has reached the engine. The task is then held before it
    // writes.
    control.Hold();
    // The answer has been sent, yet half a second later the task has neither ended nor written:
    // the hold alone stops it.
    ASSERT_TRUE(engine.WaitForEnded(1, 5s));
    EXPECT_EQ(task.wait_for(500ms), std::future_status::timeout);
    EXPECT_EQ(environment.Writes(), 0);
    control.Release();
    // After Release, the held task finishes as usual. It writes rank "1" and " ", since this
    // environment has landing off.
    ASSERT_EQ(task.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(environment.Cell(0, kRankColumn), "1");
    EXPECT_EQ(environment.Cell(0, kLandingColumn), " ");
}

TEST(SiteQueries, AbandonedTaskEndsAtOnceWithoutWriting)
{
    FakeEngine engine;
    Behaviour slow;
    slow.delay = 10min;
    engine.SetKeywordBehaviour(RawWd(kKeyword), slow);

    for (const bool multiSite : {false, true}) {
        // The engine is reused for both tasks. Clearing its requests lets WaitForRequests(1) wait
        // for this round's request.
        engine.ClearRequests();
        RecordingEnvironment environment(engine.BaseUrl(), "site.example");
        tasks::TaskControl control;
        auto task = std::async(std::launch::async, [&] {
            if (multiSite)
                MultiSiteQuery(1, kKeyword, std::make_shared<SiteList>(SiteList{"site.example"}), environment, control);
            else
                SingleSiteQuery(1, kKeyword, environment, control);
        });
        ASSERT_TRUE(engine.WaitForRequests(1, 5s));
        // The task is abandoned while it waits on a 10-minute answer. It must end with zero
        // writes.
        control.Abandon();
        // Far within the answer's delay and the request's time-out, a bound against a hang
        // only: the abandon ended the task.
        ASSERT_EQ(task.wait_for(10s), std::future_status::ready) << multiSite;
        EXPECT_EQ(environment.Writes(), 0) << multiSite;
    }
}

TEST(SiteQueries, TwentyKeywordsFourAtOnce)
{
    FakeEngine engine;
    std::vector<std::string> keywords;
    std::vector<std::string> expectedRanks, expectedLandings;
    // i % 6 picks the block. For example, i = 7 puts the site in block 2 with rank "2" and the
    // landing of entries[1], and i = 11 leaves it absent with "-" and " ".
    for (int i = 0; i < 20; ++i) {
        keywords.push_back(Gbk("关键词") + std::to_string(i));
        // The site stands in block (i % 6) + 1, or nowhere when i % 6 is 5.
        std::vector<std::string> domains(6, "other.example");
        const int block = i % 6;
        if (block < 5)
            domains[static_cast<std::size_t>(block)] = "site.example";
        // Six entries per keyword, each page with its own fourth argument. The landing of each is
        // derived by LandingOf.
        const auto entries = fake::MakeLinkedEntries(engine, domains, domains.size(), std::to_string(i));
        engine.SetPage(RawWd(keywords.back()), fake::BuildResultPage(entries, "q"));
        expectedRanks.push_back(block < 5 ? std::to_string(block + 1) : "-");
        expectedLandings.push_back(block < 5 ? LandingOf(entries[static_cast<std::size_t>(block)]) : " ");
    }

    RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/true);
    // Taking a slot before each thread starts, and giving it back as the thread ends, keeps at
    // most four tasks running at once against the shared environment.
    std::counting_semaphore<4> slots(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        slots.acquire();
        // Each thread has its own TaskControl and writes row i+1. keywords and environment are
        // captured by reference, so the threads are joined before either is read or destroyed.
        threads.emplace_back([&, i] {
            tasks::TaskControl control;
            SingleSiteQuery(i + 1, keywords[static_cast<std::size_t>(i)], environment, control);
            slots.release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Row i+1 is read at index i.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(environment.Cell(i, kRankColumn), expectedRanks[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(environment.Cell(i, kLandingColumn), expectedLandings[static_cast<std::size_t>(i)]) << i;
    }
}

} // namespace
} // namespace pellorin::query
