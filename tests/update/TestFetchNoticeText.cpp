// The reader of the notice and download pages against a loopback server: a plain GET, the
// body from UTF-8 to GBK in one conversion, and the empty text for every failure.
#include "fake_engine/FakeEngine.h"
#include "update/FetchNoticeText.h"
#include "tasks/CancelToken.h"

#include "support/Gbk.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellorin::update {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::Gbk;
using namespace std::chrono_literals;

const std::string kNoticeUtf8 = "<p>最新版本：2.2-</p><p>下载地址：http://pan.example/s?a=1&amp;b=2-</p>";

TEST(FetchNoticeText, SendsAPlainGetAndReadsThePageAsGbk)
{
    FakeEngine engine;
    engine.SetPathBehaviour(std::string(kNoticePath), Behaviour{.body = kNoticeUtf8});
    EXPECT_EQ(FetchNoticeText(NoticeAddress(engine.BaseUrl())), Gbk(kNoticeUtf8));
    const auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET " + std::string(kNoticePath) + " HTTP/1.1");
    EXPECT_EQ(requests[0].body, "");
}

// Behind a proxy, the check goes through the proxy the desktop names, as other programs do.
TEST(FetchNoticeText, GoesThroughTheEnvironmentsProxy)
{
    FakeEngine proxy; // answers requests for whole URLs, and counts them
    std::string noticeAddress;
    {
        FakeEngine gone;
        noticeAddress = NoticeAddress(gone.BaseUrl()); // only the proxy can answer for it
    }
    proxy.SetPathBehaviour(noticeAddress, Behaviour{.body = kNoticeUtf8});
    const test::ScopedEnvironment httpProxy("http_proxy", proxy.BaseUrl());

    EXPECT_EQ(FetchNoticeText(noticeAddress), Gbk(kNoticeUtf8));
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET " + noticeAddress + " HTTP/1.1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "KorrimPellorin/2.1");
}

TEST(FetchNoticeText, FollowsRedirectsAndEndsAtTheFirstNul)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/moved", Behaviour{.status = 302, .headers = {{"Location", "/page"}}});
    engine.SetPathBehaviour("/page", Behaviour{.body = std::string("最新版本：2.2-\0tail", 24)});
    EXPECT_EQ(FetchNoticeText(engine.BaseUrl() + "/moved"), Gbk("最新版本：2.2-"));
}

TEST(FetchNoticeText, EveryFailureGivesTheEmptyText)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/missing", Behaviour{.status = 404, .body = kNoticeUtf8});
    engine.SetPathBehaviour("/error", Behaviour{.status = 500, .body = kNoticeUtf8});
    engine.SetPathBehaviour("/malformed", Behaviour{.body = kNoticeUtf8 + "\xC3"});
    engine.SetPathBehaviour("/invalid", Behaviour{.body = "\xFF" + kNoticeUtf8});
    engine.SetPathBehaviour("/reset", Behaviour{.reset = true});
    engine.SetPathBehaviour("/hang", Behaviour{.hang = true});
    engine.SetPathBehaviour("/cut", Behaviour{.headers = {{"Content-Length", "100000"}}, .body = kNoticeUtf8});
    engine.SetPathBehaviour("/huge", Behaviour{.generatedBodyBytes = kMaxPageBytes + 1});
    std::string refused;
    {
        FakeEngine closed;
        refused = closed.BaseUrl() + "/page"; // nothing listens there once it is gone
    }
    web::Timeouts shortWait = kPageTimeouts;
    shortWait.total = 300ms;
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"NotFound", engine.BaseUrl() + "/missing"},
        {"ServerError", engine.BaseUrl() + "/error"},
        {"CutOffUtf8", engine.BaseUrl() + "/malformed"},
        {"InvalidUtf8", engine.BaseUrl() + "/invalid"},
        {"Reset", engine.BaseUrl() + "/reset"},
        {"TimedOut", engine.BaseUrl() + "/hang"},
        {"BodyCutOff", engine.BaseUrl() + "/cut"},
        {"TooLarge", engine.BaseUrl() + "/huge"},
        {"Refused", refused},
        {"NoAddress", ""},
        {"NotHttp", "file:///etc/hostname"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FetchNoticeText(c.url, shortWait), "") << c.name;
}

TEST(FetchNoticeText, CancelEndsAReadUnderWay)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/hang", Behaviour{.hang = true});
    tasks::CancelToken cancel;
    web::Timeouts timeouts = kPageTimeouts;
    timeouts.total = 0ms; // only the cancel can end it
    std::thread canceller([&] {
        ASSERT_TRUE(engine.WaitForRequests(1, 10s));
        cancel.Cancel();
    });
    EXPECT_EQ(FetchNoticeText(engine.BaseUrl() + "/hang", timeouts, &cancel), "");
    canceller.join();
    EXPECT_TRUE(engine.WaitForEnded(1, 10s)); // the connection went
}

} // namespace
} // namespace pellorin::update
