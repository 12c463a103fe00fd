// The HTTP client against loopback servers that misbehave: how each failure is told apart,
// what a streamed body delivers, and which proxy a request takes.
#include "fake_engine/FakeEngine.h"
#include "tasks/CancelToken.h"
#include "web/HttpClient.h"

#include "support/LoopbackServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

namespace pellorin::web {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::LoopbackServer;
using test::ScopedEnvironment;
using namespace std::chrono_literals;

// An address nothing listens on: a server's, once it has gone.
std::string RefusingUrl()
{
    FakeEngine closed;
    return closed.BaseUrl();
}

HttpRequest Get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    request.proxy = ""; // direct, whatever this machine's environment says
    request.timeouts.total = 10s;
    return request;
}

TEST(HttpClient, EachFailureHasItsKind)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/hang", Behaviour{.hang = true});
    engine.SetPathBehaviour("/reset", Behaviour{.reset = true});
    engine.SetPathBehaviour("/missing", Behaviour{.status = 404, .body = "not here"});
    engine.SetPathBehaviour("/big", Behaviour{.generatedBodyBytes = 5000});
    engine.SetPathBehaviour("/cut", Behaviour{.headers = {{"Content-Length", "9000"}}, .body = "short"});
    // Sends a long body without announcing its length, then closes: only counting finds it too long.
    LoopbackServer unannounced([](int fd) {
        LoopbackServer::ReadHead(fd); // unread bytes would make the close a reset
        LoopbackServer::WriteText(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
    });
    // Answers a TLS handshake with plain text.
    LoopbackServer plainText([](int fd) {
        LoopbackServer::ReadSome(fd); // the client's hello
        LoopbackServer::WriteText(fd, "HTTP/1.1 400 Bad Request\r\n\r\n");
    });

    struct Case {
        const char* name;
        HttpRequest request;
        ErrorKind kind;
        long status;
    };
    auto limited = [](HttpRequest request) {
        request.maxBodyBytes = 1000;
        return request;
    };
    auto quick = [](HttpRequest request) {
        request.timeouts.total = 300ms;
        return request;
    };
    const Case cases[] = {
        {"TimedOut", quick(Get(engine.BaseUrl() + "/hang")), ErrorKind::Timeout, 0},
        {"Refused", Get(RefusingUrl() + "/page"), ErrorKind::Connect, 0},
        {"Reset", Get(engine.BaseUrl() + "/reset"), ErrorKind::Network, 0},
        {"BodyCutOff", Get(engine.BaseUrl() + "/cut"), ErrorKind::Network, 200},
        {"ErrorStatus", Get(engine.BaseUrl() + "/missing"), ErrorKind::HttpStatus, 404},
        {"AnnouncedTooLarge", limited(Get(engine.BaseUrl() + "/big")), ErrorKind::TooLarge, 200},
        {"UnannouncedTooLarge", limited(Get(unannounced.Url() + "/big")), ErrorKind::TooLarge, 200},
        {"TlsToAPlainServer", Get(plainText.Url("https") + "/page"), ErrorKind::Tls, 0},
        {"ProxyRefused", [&] {
             HttpRequest request = Get(engine.BaseUrl() + "/page");
             request.proxy = RefusingUrl();
             return request;
         }(),
            ErrorKind::Proxy, 0},
        {"NotHttp", Get("file:///etc/hostname"), ErrorKind::Network, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult result = Fetch(c.request);
        EXPECT_EQ(result.error, c.kind) << ErrorKindName(result.error) << ": " << result.detail;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, "") << "a failed request has no body";
        EXPECT_FALSE(result.detail.empty());
    }
}

TEST(HttpClient, ErrorStatusIsAnAnswerWhenTheRequestSaysSo)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/missing", Behaviour{.status = 404, .body = "not here"});
    HttpRequest request = Get(engine.BaseUrl() + "/missing");
    request.errorStatusFails = false;
    const HttpResult result = Fetch(request);
    EXPECT_EQ(result.error, ErrorKind::None);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "not here");
    ASSERT_FALSE(result.headerLines.empty());
    EXPECT_EQ(result.headerLines[0], "HTTP/1.1 404 Not Found");
}

TEST(HttpClient, CancelEndsARequestUnderWay)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/hang", Behaviour{.hang = true});
    tasks::CancelToken cancel;
    HttpRequest request = Get(engine.BaseUrl() + "/hang");
    request.timeouts.total = 0ms; // only the cancel can end it
    request.cancel = &cancel;
    auto result = std::async(std::launch::async, [&request] { return Fetch(request); });
    ASSERT_TRUE(engine.WaitForRequests(1, 10s));
    cancel.Cancel();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get().error, ErrorKind::Cancelled);
    EXPECT_TRUE(engine.WaitForEnded(1, 10s)); // the connection went

    // A cancelled token ends the next request before it is sent.
    EXPECT_EQ(Fetch(request).error, ErrorKind::Cancelled);
    EXPECT_EQ(engine.Requests().size(), 1u);
}

TEST(HttpClient, AStreamedBodyArrivesInPiecesAfterItsLength)
{
    FakeEngine engine;
    engine.SetPathBehaviour("/moved", Behaviour{.status = 302, .headers = {{"Location", "/file"}}, .body = "moved"});
    engine.SetPathBehaviour(
        "/file", Behaviour{.body = std::string(3000, 'f'), .dripChunkBytes = 1000, .dripInterval = 10ms});
    std::vector<std::string> events;
    std::string received;
    HttpRequest request = Get(engine.BaseUrl() + "/moved");
    request.announceLength = [&](std::int64_t bytes) { events.push_back("length " + std::to_string(bytes)); };
    request.receiveBody = [&](std::string_view piece) {
        if (events.empty() || events.back() != "piece")
            events.push_back("piece");
        received.append(piece);
        return true;
    };
    const HttpResult result = Fetch(request);
    EXPECT_EQ(result.error, ErrorKind::None) << result.detail;
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(received, std::string(3000, 'f')); // the redirect's own body is not part of it
    EXPECT_EQ(events, (std::vector<std::string>{"length 3000", "piece"}));

    // A receiver that refuses ends the transfer.
    request.receiveBody = [](std::string_view) { return false; };
    EXPECT_EQ(Fetch(request).error, ErrorKind::BodyRefused);
}

TEST(HttpClient, ErrorKindsHaveDistinctNames)
{
    std::set<std::string_view> names;
    for (int kind = 0; kind <= static_cast<int>(ErrorKind::Network); ++kind)
        names.insert(ErrorKindName(static_cast<ErrorKind>(kind)));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(ErrorKind::Network) + 1);
    EXPECT_EQ(names.count("unknown"), 0u);
}

// The environment's proxy, as other programs of the system take it: a request that leaves the
// proxy to the environment goes through it, a request that says direct does not, and no_proxy
// exempts its hosts.
TEST(HttpClient, TheEnvironmentsProxyServesRequestsThatLeaveItToThem)
{
    FakeEngine proxy;
    FakeEngine server;
    const std::string viaProxy = server.BaseUrl() + "/notice";
    proxy.SetPathBehaviour(viaProxy, Behaviour{.body = "from the proxy"});
    server.SetPathBehaviour("/notice", Behaviour{.body = "from the server"});
    const ScopedEnvironment httpProxy("http_proxy", proxy.BaseUrl());

    HttpRequest fromEnvironment = Get(viaProxy);
    fromEnvironment.proxy.reset();
    HttpResult result = Fetch(fromEnvironment);
    EXPECT_EQ(result.error, ErrorKind::None) << result.detail;
    EXPECT_EQ(result.body, "from the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].requestLine, "GET " + viaProxy + " HTTP/1.1");

    EXPECT_EQ(Fetch(Get(viaProxy)).body, "from the server") << "an empty proxy is direct";
    {
        const ScopedEnvironment noProxy("no_proxy", "127.0.0.1");
        EXPECT_EQ(Fetch(fromEnvironment).body, "from the server");
    }
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(HttpClient, AProxyThatRefusesTheTunnelIsAProxyFailure)
{
    FakeEngine proxy;
    const std::string target = "127.0.0.1:1"; // the proxy's to reach, never this test's
    proxy.SetPathBehaviour(target, Behaviour{.status = 403, .body = "no tunnels here"});
    const ScopedEnvironment httpsProxy("https_proxy", proxy.BaseUrl());

    HttpRequest request = Get("https://" + target + "/page");
    request.proxy.reset();
    const HttpResult result = Fetch(request);
    EXPECT_EQ(result.error, ErrorKind::Proxy) << ErrorKindName(result.error) << ": " << result.detail;
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].method, "CONNECT");
}

} // namespace
} // namespace pellorin::web
