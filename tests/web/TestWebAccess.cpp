// WebAccess against the fake search engine on loopback: what goes over the wire and what
// comes back.
#include "fake_engine/FakeEngine.h"
#include "tasks/CancelToken.h"
#include "web/HeaderBlock.h"
#include "web/WebAccess.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace pellorin::web {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using namespace std::chrono_literals;

using Lines = std::vector<std::string>;

// A GET with noRedirect and an empty proxy, checking the exact header lines in order and what the
// request's output fields hold afterwards.
TEST(WebAccess, SendsTheRankQueryRequestExactly)
{
    FakeEngine engine;
    engine.SetPage("%E4%B8%AD", "<html>page</html>");
    WebRequest request;
    request.url = engine.BaseUrl() + "/s?wd=%E4%B8%AD&rn=100";
    request.noRedirect = true;
    request.proxy = "";
    EXPECT_EQ(WebAccess(request), "<html>page</html>");

    const auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /s?wd=%E4%B8%AD&rn=100 HTTP/1.1");
    // Host carries the loopback port, and Referer repeats the request's own URL.
    EXPECT_EQ(requests[0].headerLines,
        (Lines{
            "Host: 127.0.0.1:" + std::to_string(engine.Port()),
            "User-Agent: " + std::string(kDefaultUserAgent),
            "Referer: " + request.url,
            "Accept: */*",
            "Accept-Language: zh-cn",
            "Content-Type: application/x-www-form-urlencoded",
        }));
    EXPECT_EQ(requests[0].body, "");
    // After the call, headers holds the defaults it used, without Host and User-Agent, joined by
    // CRLF with none at the end.
    EXPECT_EQ(request.headers,
        "Referer: " + request.url +
            "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
            "application/x-www-form-urlencoded");
    // rawHeaders is the response head without its final CRLF; with no redirect, location holds the
    // same text, as in the followed case below.
    EXPECT_TRUE(request.rawHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << request.rawHeaders;
    EXPECT_FALSE(request.rawHeaders.ends_with("\r\n"));
    EXPECT_EQ(request.location, request.rawHeaders);
}

TEST(WebAccess, UserAgentAndCookiesTravelInTheHeaderBlock)
{
    FakeEngine engine;
    WebRequest request;
    request.url = engine.BaseUrl() + "/s?wd=a";
    // A User-Agent given in headers replaces the default rather than adding a second line.
    request.headers = "User-Agent: A\r\nX-Test: 1";
    request.cookies = "sid=1; u=2";
    WebAccess(request);

    const auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].HeaderCount("User-Agent"), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "A");
    EXPECT_EQ(requests[0].Header("X-Test"), "1");
    EXPECT_EQ(requests[0].HeaderCount("Cookie"), 1u);
    EXPECT_EQ(requests[0].Header("Cookie"), "sid=1; u=2");
    EXPECT_EQ(requests[0].HeaderCount("Accept-Encoding"), 0u);
    EXPECT_EQ(requests[0].HeaderCount("Expect"), 0u);
}

TEST(WebAccess, SendsBodiesByMethod)
{
    // method 1 sends POST and 2 sends GET with a body; a non-empty postBytes wins over postText,
    // and afterwards postBytes holds the body that was sent.
    struct Case {
        const char* name;
        int method;
        std::string postText;
        std::string postBytes;
        std::string verb;
        std::string body;
    } cases[] = {
        {"PostText", 1, "k=v", "", "POST", "k=v"},
        {"PostBytesWin", 1, "k=v", std::string("b\0y", 3), "POST", std::string("b\0y", 3)},
        {"GetWithBody", 2, "k=v", "", "GET", "k=v"},
        {"EmptyPost", 1, "", "", "POST", ""},
        {"LargeBodyWithoutExpect", 1, std::string(300'000, 'x'), "", "POST", std::string(300'000, 'x')},
    };
    FakeEngine engine;
    for (const Case& c : cases) {
        engine.ClearRequests();
        WebRequest request;
        request.url = engine.BaseUrl() + "/s?wd=form";
        request.method = c.method;
        request.postText = c.postText;
        request.postBytes = c.postBytes;
        WebAccess(request);
        const auto requests = engine.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].method, c.verb) << c.name;
        EXPECT_EQ(requests[0].body, c.body) << c.name;
        EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(c.body.size())) << c.name;
        EXPECT_EQ(requests[0].HeaderCount("Expect"), 0u) << c.name;
        EXPECT_EQ(request.postBytes, c.body) << c.name;
    }
}

TEST(WebAccess, RedirectsFollowedOnlyWhenAllowed)
{
    FakeEngine engine;
    engine.SetPage("final", "final page");
    Behaviour redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/s?wd=final&rn=100"}, {"Set-Cookie", "hop=1; path=/"}};
    redirect.body = "moved";
    engine.SetKeywordBehaviour("start", redirect);

    WebRequest held;
    held.url = engine.BaseUrl() + "/s?wd=start&rn=100";
    held.noRedirect = true;
    EXPECT_EQ(WebAccess(held), "moved");
    // location keeps the Location header as sent, relative; redirectUrl is the absolute form.
    EXPECT_EQ(held.location, "/s?wd=final&rn=100");
    // The unfollowed redirect's target, made absolute the way the client would follow it.
    EXPECT_EQ(held.redirectUrl, engine.BaseUrl() + "/s?wd=final&rn=100");
    // Only the cookie's name=value is kept; the path attribute is dropped.
    EXPECT_EQ(held.newCookies, "hop=1");
    EXPECT_TRUE(held.rawHeaders.starts_with("HTTP/1.1 302")) << held.rawHeaders;

    WebRequest followed;
    followed.url = held.url;
    EXPECT_EQ(WebAccess(followed), "final page");
    EXPECT_TRUE(followed.rawHeaders.starts_with("HTTP/1.1 200")) << followed.rawHeaders;
    // A followed redirect leaves only the final response's head in rawHeaders.
    EXPECT_EQ(followed.rawHeaders.find("302"), std::string::npos) << followed.rawHeaders;
    EXPECT_EQ(followed.location, followed.rawHeaders);
    EXPECT_EQ(followed.redirectUrl, "");
}

TEST(WebAccess, ErrorStatusStillDeliversItsBody)
{
    FakeEngine engine;
    Behaviour error;
    error.status = 500;
    error.body = "server error";
    engine.SetKeywordBehaviour("x", error);
    WebRequest request;
    request.url = engine.BaseUrl() + "/s?wd=x";
    // Unlike a failure, an error status is still an answer, so its body comes back.
    EXPECT_EQ(WebAccess(request), "server error");
    EXPECT_TRUE(request.rawHeaders.starts_with("HTTP/1.1 500")) << request.rawHeaders;
}

TEST(WebAccess, FailedRequestsGiveNothing)
{
    FakeEngine engine;
    Behaviour reset;
    reset.reset = true;
    engine.SetKeywordBehaviour("reset", reset);
    Behaviour slow;
    slow.delay = 5s;
    engine.SetKeywordBehaviour("slow", slow);
    Behaviour loop;
    loop.status = 302;
    loop.headers = {{"Location", "/s?wd=loop"}};
    engine.SetKeywordBehaviour("loop", loop);
    Behaviour oversized;
    oversized.generatedBodyBytes = kMaxBodyBytes + 1;
    engine.SetKeywordBehaviour("oversized", oversized);
    Behaviour endlessHeaders; // the client's own limit (300 KB in Debian's libcurl) ends it
    // 1100 headers of 1000-byte values plus their names come to over 1,100,000 bytes.
    for (int i = 0; i < 1100; ++i)
        endlessHeaders.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
    engine.SetKeywordBehaviour("headers", endlessHeaders);

    std::string refusedUrl;
    {
        // Scoped so the server is gone before the address is used.
        FakeEngine closed;
        refusedUrl = closed.BaseUrl() + "/s?wd=x"; // nothing listens there once it is gone
    }

    const std::pair<const char*, std::string> cases[] = {
        {"Reset", engine.BaseUrl() + "/s?wd=reset"},
        {"TimedOut", engine.BaseUrl() + "/s?wd=slow"},
        {"RedirectLoop", engine.BaseUrl() + "/s?wd=loop"},
        {"Oversized", engine.BaseUrl() + "/s?wd=oversized"},
        {"OverAMegabyteOfHeaders", engine.BaseUrl() + "/s?wd=headers"},
        {"NoHost", "http:///s?wd=x"},
        {"Refused", refusedUrl},
    };
    for (const auto& [name, url] : cases) {
        WebRequest request;
        request.url = url;
        // 500 ms is well short of the slow case's 5-second delay, so that case times out.
        request.timeout = 500ms;
        request.cookies = "a = 1";
        // Every failure gives an empty body and leaves every output field empty.
        EXPECT_EQ(WebAccess(request), "") << name;
        EXPECT_EQ(request.rawHeaders, "") << name;
        EXPECT_EQ(request.location, "") << name;
        EXPECT_EQ(request.newCookies, "") << name;
    }
}

TEST(WebAccess, TakesABodyUpToItsLimit)
{
    FakeEngine engine;
    Behaviour exact;
    exact.generatedBodyBytes = 1000;
    engine.SetKeywordBehaviour("exact", exact);
    Behaviour over;
    over.generatedBodyBytes = 1001;
    engine.SetKeywordBehaviour("over", over);

    // 1000 bytes at a limit of 1000 are kept whole; 1001 bytes yield nothing at all, not a
    // truncated body.
    for (const auto& [keyword, size] : {std::pair{"exact", 1000u}, std::pair{"over", 0u}}) {
        WebRequest request;
        request.url = engine.BaseUrl() + "/s?wd=" + keyword;
        request.maxBodyBytes = 1000;
        EXPECT_EQ(WebAccess(request).size(), size) << keyword;
    }
}

// Search requests go where the run says: an empty proxy is direct, whatever the environment names.
TEST(WebAccess, SearchRequestsLeaveTheEnvironmentsProxyAlone)
{
    FakeEngine proxy;
    FakeEngine engine;
    engine.SetPage("direct", "from the engine");
    const test::ScopedEnvironment httpProxy("http_proxy", proxy.BaseUrl());
    const test::ScopedEnvironment allProxy("all_proxy", proxy.BaseUrl());
    // Both an unset proxy and an empty one go direct, although http_proxy and all_proxy name the
    // fake proxy.
    for (const std::optional<Text>& proxySetting : {std::optional<Text>(), std::optional<Text>("")}) {
        WebRequest request;
        request.url = engine.BaseUrl() + "/s?wd=direct";
        request.proxy = proxySetting;
        EXPECT_EQ(WebAccess(request), "from the engine");
        EXPECT_EQ(request.error, ErrorKind::None);
    }
    EXPECT_EQ(proxy.Requests().size(), 0u);
    EXPECT_EQ(engine.Requests().size(), 2u);
}

TEST(WebAccess, CancelEndsAHangingRequestPromptly)
{
    FakeEngine engine;
    Behaviour hang;
    hang.hang = true;
    engine.SetKeywordBehaviour("hang", hang);

    tasks::CancelToken cancel;
    WebRequest request;
    request.url = engine.BaseUrl() + "/s?wd=hang";
    request.cancel = &cancel;
    // Ten minutes, so only the cancel can end the request within the test's bounds.
    request.timeout = 10min;
    auto result = std::async(std::launch::async, [&request] { return WebAccess(request); });
    // Waits until the request has reached the server, so the cancel hits a request under way.
    ASSERT_TRUE(engine.WaitForRequests(1, 5s));

    cancel.Cancel();
    // Far within the request's own time-out, a bound against a hang only: the cancel ended it.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), "");
    EXPECT_EQ(request.rawHeaders, "");

    // A cancelled token stops the next request before it starts.
    WebRequest next;
    next.url = engine.BaseUrl() + "/s?wd=other";
    next.cancel = &cancel;
    // The token stays cancelled, so this request gives nothing and is never sent.
    EXPECT_EQ(WebAccess(next), "");
}

TEST(WebAccess, LargeAndMalformedBodiesArriveWhole)
{
    FakeEngine engine;
    Behaviour large;
    // Exactly kMaxBodyBytes is accepted; one byte more fails, as the oversized case above shows.
    large.generatedBodyBytes = kMaxBodyBytes;
    engine.SetKeywordBehaviour("large", large);
    Behaviour drip;
    drip.body = std::string(2000, 'd');
    // 2000 bytes in four 500-byte pieces, 20 ms apart, must be joined into one body.
    drip.dripChunkBytes = 500;
    drip.dripInterval = 20ms;
    engine.SetKeywordBehaviour("drip", drip);
    Behaviour malformed;
    // A body that is not valid UTF-8 still arrives as bytes rather than being rejected.
    malformed.malformedUtf8 = true;
    engine.SetKeywordBehaviour("malformed", malformed);

    WebRequest largeRequest;
    largeRequest.url = engine.BaseUrl() + "/s?wd=large";
    EXPECT_EQ(WebAccess(largeRequest).size(), kMaxBodyBytes);

    WebRequest dripRequest;
    dripRequest.url = engine.BaseUrl() + "/s?wd=drip";
    EXPECT_EQ(WebAccess(dripRequest), std::string(2000, 'd'));

    WebRequest malformedRequest;
    malformedRequest.url = engine.BaseUrl() + "/s?wd=malformed";
    EXPECT_FALSE(WebAccess(malformedRequest).empty());
}

TEST(WebAccess, ProxyOnlyWhenGivenAndNotEmpty)
{
    FakeEngine proxy;
    FakeEngine target;
    target.SetPage("p", "direct");

    WebRequest viaProxy;
    viaProxy.url = "http://host.test/s?wd=p&rn=100";
    // A proxy given without a scheme is used as is; the proxy sees the absolute URL in the request
    // line.
    viaProxy.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    WebAccess(viaProxy);
    const auto proxied = proxy.Requests();
    ASSERT_EQ(proxied.size(), 1u);
    EXPECT_EQ(proxied[0].requestLine, "GET http://host.test/s?wd=p&rn=100 HTTP/1.1");

    WebRequest emptyProxy;
    emptyProxy.url = target.BaseUrl() + "/s?wd=p";
    // An empty proxy sends directly, so the proxy's count stays at one.
    emptyProxy.proxy = "";
    EXPECT_EQ(WebAccess(emptyProxy), "direct");
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(WebAccess, ManyThreadsAtOnce)
{
    FakeEngine engine;
    // 8 threads each make 10 requests, 80 distinct pages in all, and each request checks it got
    // its own page.
    constexpr int kThreads = 8;
    constexpr int kRequestsEach = 10;
    for (int i = 0; i < kThreads * kRequestsEach; ++i)
        engine.SetPage("k" + std::to_string(i), "page " + std::to_string(i));
    std::vector<std::thread> threads;
    // Mismatches are counted in an atomic and checked only after every thread has joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRequestsEach; ++r) {
                const int i = t * kRequestsEach + r;
                WebRequest request;
                request.url = engine.BaseUrl() + "/s?wd=k" + std::to_string(i) + "&rn=100";
                if (WebAccess(request) != "page " + std::to_string(i))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace pellorin::web
