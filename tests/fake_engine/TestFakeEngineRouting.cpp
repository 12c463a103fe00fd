// What the engine answers for which target, fetched with libcurl as a real client.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/KeywordPages.h"
#include "fake_engine/ResultPage.h"

#include "support/CurlClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellorin::fake {
namespace {

using test::CurlClient;

// Holds a multi-byte UTF-8 character, so the exact body comparisons in the cases also show that
// the page bytes reach the client unchanged.
const std::string kPage = "<html>page of 中</html>";

// One request and the answer it must get; name becomes the instance name through the generator
// passed at instantiation.
struct RouteCase {
    const char* name;
    std::string target;
    long status;
    std::optional<std::string> body; // unchecked when not given
    // Defaults to empty and is compared in every case, so any answer that is not a redirect must
    // give an empty Location header.
    std::string location = "";
};

class RouteTest : public ::testing::TestWithParam<RouteCase> { };

TEST_P(RouteTest, AnswersByTarget)
{
    const RouteCase& c = GetParam();
    // Every case gets a fresh engine with the same four setups, so the request log checked at the
    // end holds only this case's request.
    FakeEngine engine;
    // Pages are keyed by wd exactly as sent, escapes included: LowercaseHexIsAnotherKeyword sends
    // the same bytes with lowercase hex and gets the empty page.
    engine.SetPage("%E4%B8%AD", kPage);
    engine.SetKeywordBehaviour("blocked", Behaviour{.status = 403, .body = "forbidden"});
    // The whole target is matched here, and its wd also has a page; PathBehaviourComesFirst
    // expects 503 "busy", so the path behaviour wins over the keyword's page.
    engine.SetPathBehaviour("/s?wd=%E4%B8%AD&rn=100&pn=100", Behaviour{.status = 503, .body = "busy"});
    engine.SetLink("abc", "http://www.example.com/landing/abc");

    CurlClient client;
    const CurlClient::Result result = client.Get(engine.BaseUrl() + c.target);
    // A transport failure ends the case at once, with curl's own message, since there would be no
    // status or header to check.
    ASSERT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.status, c.status);
    if (c.body) {
        EXPECT_EQ(result.body, *c.body);
    }
    EXPECT_EQ(result.Header("Location"), c.location);
    EXPECT_EQ(result.Header("Server"), "fake-engine");
    // Checked even where the body is not, as in the 404 cases, so the declared length must match
    // the bytes received.
    EXPECT_EQ(result.Header("Content-Length"), std::to_string(result.body.size()));

    const auto requests = engine.Requests();
    // Exactly one logged request whose target equals the one sent shows the engine records the raw
    // target, escapes and all.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target);
}

// Unknown keywords, other encodings of a known one and a parameter merely ending in wd all get
// status 200 with an empty body; only an unknown link id and other paths give 404.
INSTANTIATE_TEST_SUITE_P(Cases, RouteTest,
    ::testing::Values(RouteCase{"PageForItsRawWd", "/s?wd=%E4%B8%AD&rn=100", 200, kPage},
        RouteCase{"WdAfterOtherParameters", "/s?ie=utf-8&wd=%E4%B8%AD", 200, kPage},
        RouteCase{"LowercaseHexIsAnotherKeyword", "/s?wd=%e4%b8%ad&rn=100", 200, ""},
        RouteCase{"GbkEncodingGetsAnEmptyPage", "/s?wd=%D6%D0&rn=100", 200, ""},
        RouteCase{"UnknownKeywordGetsAnEmptyPage", "/s?wd=other&rn=100", 200, ""},
        RouteCase{"ParameterEndingInWdIsNotWd", "/s?kwd=%E4%B8%AD", 200, ""},
        RouteCase{"KeywordBehaviour", "/s?wd=blocked&rn=100", 403, "forbidden"},
        RouteCase{"PathBehaviourComesFirst", "/s?wd=%E4%B8%AD&rn=100&pn=100", 503, "busy"},
        RouteCase{"LinkRedirects", "/link?url=abc", 302, "", "http://www.example.com/landing/abc"},
        RouteCase{"UnknownLink", "/link?url=abd", 404, std::nullopt},
        RouteCase{"OtherPath", "/index.html", 404, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeEngineRouting, PagesAreHtmlInUtf8)
{
    FakeEngine engine;
    engine.SetPage("a", "x");
    CurlClient client;
    // The charset is part of the exact header value, with no space after the semicolon.
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=a").Header("Content-Type"), "text/html;charset=utf-8");
}

TEST(FakeEngineRouting, GenerateModeAnswersUnknownKeywordsWithDemoPages)
{
    FakeEngine engine;
    engine.SetPage("known", "known page");
    // With generation on, unknown keywords get a generated page, while a keyword with its own page
    // still gets that page.
    engine.SetGenerateUnknown(true);
    CurlClient client;

    const CurlClient::Result demo = client.Get(engine.BaseUrl() + "/s?wd=%E4%B8%AD&rn=100");
    EXPECT_EQ(demo.status, 200);
    // Asked for rn=100, the demo page carries a block with id 100 and the default srcid, and none
    // with id 101.
    EXPECT_NE(demo.body.find("id=\"100\" srcid=\"1599\""), std::string::npos);
    EXPECT_EQ(demo.body.find("id=\"101\""), std::string::npos);
    // The same keyword gives the same body again, so the generated page depends on the keyword
    // alone.
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=%E4%B8%AD&rn=100").body, demo.body);
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=known").body, "known page");

    // The demo links lead on to landing pages on the shown domains.
    const std::string hrefMarker = "href=\"" + engine.BaseUrl();
    const auto at = demo.body.find(hrefMarker);
    ASSERT_NE(at, std::string::npos);
    // Skips the six characters of href=" and cuts up to the next quote: for href="BASE/link?url=X"
    // it yields BASE/link?url=X.
    const std::string link = demo.body.substr(at + 6, demo.body.find('"', at + 6) - at - 6);
    const CurlClient::Result landing = client.Get(link);
    EXPECT_EQ(landing.status, 302);
    EXPECT_TRUE(landing.Header("Location").starts_with("http://www.")) << landing.Header("Location");

    engine.SetGenerateUnknown(false);
    // Turning generation off brings back the empty page for the same keyword.
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=%E4%B8%AD&rn=100").body, "");
}

// A smaller page size: at most that many results a request whatever rn asks, ids counting on
// from pn, a pager stepping by the page size, nothing past the end.
TEST(FakeEngineRouting, ResultsServedAPageAtATime)
{
    FakeEngine engine;
    engine.SetPageSize(20);
    // Forty-five entries at twenty a page make pages of 20, 20 and 5, starting at pn 0, 20 and 40.
    engine.SetResults("k", MakeLinkedEntries(engine, {"a.example"}, 45));
    engine.SetPage("whole", kPage);
    // pn=45 is past the last entry, so no blocks and no pager; pn=x is not a number and is served
    // as pn=0; pager links keep only wd and pn, with & escaped as &amp; in the HTML.
    struct Case {
        std::string query;
        std::size_t firstId, blocks;
        std::string previous, next; // pager links, "" for none
    } cases[] = {
        {"wd=k&rn=100", 1, 20, "", "/s?wd=k&amp;pn=20"},
        {"wd=k&rn=100&pn=20", 21, 20, "/s?wd=k&amp;pn=0", "/s?wd=k&amp;pn=40"},
        {"wd=k&rn=100&pn=40", 41, 5, "/s?wd=k&amp;pn=20", ""},
        {"wd=k&pn=45", 0, 0, "", ""},
        {"wd=k&pn=x", 1, 20, "", "/s?wd=k&amp;pn=20"},
        {"wd=whole&pn=20", 0, 0, "", ""}, // a page set whole is the first page only
    };
    CurlClient client;
    for (const Case& c : cases) {
        const std::string body = client.Get(engine.BaseUrl() + "/s?" + c.query).body;
        std::size_t blocks = 0;
        // Counts blocks by their srcid attribute, searching on from one past each hit so every
        // occurrence is counted once.
        for (auto at = body.find(" srcid=\""); at != std::string::npos; at = body.find(" srcid=\"", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, c.blocks) << c.query;
        if (c.blocks > 0) {
            EXPECT_NE(body.find("id=\"" + std::to_string(c.firstId) + "\""), std::string::npos) << c.query;
            // The id just before the first must be absent; for firstId 1 this looks for id="0".
            EXPECT_EQ(body.find("id=\"" + std::to_string(c.firstId - 1) + "\""), std::string::npos) << c.query;
        }
        // Each pager label must appear exactly when its link is expected, and then with that exact
        // href.
        EXPECT_EQ(body.find("上一页") != std::string::npos, !c.previous.empty()) << c.query;
        EXPECT_EQ(body.find("下一页") != std::string::npos, !c.next.empty()) << c.query;
        if (!c.previous.empty()) {
            EXPECT_NE(body.find("href=\"" + c.previous + "\" class=\"n\">&lt;上一页"), std::string::npos) << c.query;
        }
        if (!c.next.empty()) {
            EXPECT_NE(body.find("href=\"" + c.next + "\" class=\"n\">下一页"), std::string::npos) << c.query;
        }
    }
}

TEST(FakeEngineRouting, LinkedEntriesRedirectToLandingPagesOnTheirDomains)
{
    FakeEngine engine;
    // The two domains are used in turn, a, b, a, and the repeated domain still gets a different
    // link id.
    const auto entries = MakeLinkedEntries(engine, {"a.example", "b.example"}, 3, "kw");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].displayUrl, "www.a.example/");
    EXPECT_EQ(entries[1].displayUrl, "www.b.example/");
    EXPECT_EQ(entries[2].displayUrl, "www.a.example/");
    EXPECT_NE(entries[0].href, entries[2].href);

    CurlClient client;
    const char* domains[] = {"a.example", "b.example", "a.example"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string prefix = engine.BaseUrl() + "/link?url=";
        ASSERT_TRUE(entries[i].href.starts_with(prefix)) << entries[i].href;
        // The link id is whatever follows /link?url=, and the redirect must carry it to the
        // landing page on the entry's domain.
        const std::string id = entries[i].href.substr(prefix.size());
        const CurlClient::Result result = client.Get(entries[i].href);
        EXPECT_EQ(result.status, 302);
        EXPECT_EQ(result.Header("Location"), "http://www." + std::string(domains[i]) + "/landing/" + id);
    }
}

TEST(FakeEngineRouting, PagesFromAFolderAreKeyedByTheProgramsEncoding)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
        ("fake-engine-pages-" + std::to_string(::getpid()) + "-" + std::to_string(::gettid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(folder / name, std::ios::binary) << body;
    };
    write("中.html", "zh");
    write("SEO 优化.html", "seo");
    write("😀.html", "not in GBK"); // GBK has no emoji: the program sends "?"
    // Only the .html files count, so notes.txt is left out of the three.
    write("notes.txt", "ignored");

    FakeEngine engine;
    EXPECT_EQ(LoadKeywordPages(engine, folder), 3u);
    // The folder is gone before any request, so the engine answers from what it loaded, not from
    // the files.
    std::filesystem::remove_all(folder);

    CurlClient client;
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=%E4%B8%AD&rn=100").body, "zh");
    // The space in the file name arrives as %20 and the rest as uppercase-hex UTF-8 escapes.
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=SEO%20%E4%BC%98%E5%8C%96&rn=100").body, "seo");
    // %3F is the escaped question mark.
    EXPECT_EQ(client.Get(engine.BaseUrl() + "/s?wd=%3F&rn=100").body, "not in GBK");
    EXPECT_EQ(RawWdOf("中"), "%E4%B8%AD");
}

} // namespace
} // namespace pellorin::fake
