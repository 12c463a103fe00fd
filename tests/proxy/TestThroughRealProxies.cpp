#include "fake_engine/FakeEngine.h"
#include "proxy/ProxyAddress.h"
#include "web/HttpClient.h"

#include "support/ProxyServers.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

namespace pellorin::proxy {
namespace {

using test::ProxyLogin;
using test::ProxyServer;

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
};

// One request through the proxy, as libcurl makes it with the address's CurlUrl().
Fetched FetchThrough(const std::string& url, const ProxyAddress& proxy, bool tunnel = false)
{
    CURL* curl = curl_easy_init();
    const std::string proxyUrl = proxy.CurlUrl();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20'000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void*) {
        return size * count;
    });
    Fetched fetched;
    fetched.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

ProxyAddress Parsed(const std::string& text)
{
    ProxyAddressParse parsed = ParseProxyAddress(text);
    if (!parsed.address)
        throw std::runtime_error(parsed.reason);
    return *parsed.address;
}

TEST(ThroughRealProxies, EachKindOfProxyCarriesTheRequestToTheEngine)
{
    fake::FakeEngine engine;
    engine.SetPage("x", "<html>x</html>");
    const ProxyLogin login{"pellorin", "s3cret"};
    ProxyServer tinyproxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer tinyproxyLogin(ProxyServer::Kind::Tinyproxy, "127.0.0.3", login);
    ProxyServer microsocks(ProxyServer::Kind::Microsocks, "127.0.0.4");
    ProxyServer microsocksLogin(ProxyServer::Kind::Microsocks, "127.0.0.5", login);
    struct Case {
        const char* name;
        std::string proxy;
        bool tunnel;
        const char* peer;
    } cases[] = {
        {"http", tinyproxy.Url(), false, "127.0.0.2"},
        {"http, tunnel", tinyproxy.Url(), true, "127.0.0.2"},
        {"http with password", tinyproxyLogin.Url(), false, "127.0.0.3"},
        {"http with password, tunnel", tinyproxyLogin.Url(), true, "127.0.0.3"},
        {"socks5", microsocks.Url("socks5"), false, "127.0.0.4"},
        {"socks5h", microsocks.Url("socks5h"), false, "127.0.0.4"},
        {"socks5 with password", microsocksLogin.Url("socks5"), false, "127.0.0.5"},
        {"socks5h with password", microsocksLogin.Url("socks5h"), false, "127.0.0.5"},
    };
    for (const Case& c : cases) {
        engine.ClearRequests();
        const Fetched fetched = FetchThrough(engine.BaseUrl() + "/s?wd=x", Parsed(c.proxy), c.tunnel);
        EXPECT_EQ(fetched.code, CURLE_OK) << c.name;
        EXPECT_EQ(fetched.status, 200) << c.name;
        const auto requests = engine.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].peer, c.peer) << c.name;
        EXPECT_EQ(requests[0].target, "/s?wd=x") << c.name;
    }
}

TEST(ThroughRealProxies, APasswordWithTheCharactersOfAnAddressIsSentEncoded)
{
    fake::FakeEngine engine;
    ProxyServer microsocks(ProxyServer::Kind::Microsocks, "127.0.0.2", ProxyLogin{"me", "p@ss:w/rd%"});
    const ProxyAddress address =
        Parsed("socks5://me:p@ss:w%2Frd%25@127.0.0.1:" + std::to_string(microsocks.Port()));
    EXPECT_EQ(FetchThrough(engine.BaseUrl() + "/s?wd=x", address).status, 200);
    EXPECT_EQ(address.Masked(), "socks5://me:***@127.0.0.1:" + std::to_string(microsocks.Port()));
}

TEST(ThroughRealProxies, AWrongPasswordOrAClosedPortNeverReachesTheEngine)
{
    fake::FakeEngine engine;
    const ProxyLogin login{"pellorin", "s3cret"};
    const ProxyLogin wrong{"pellorin", "wrong"};
    ProxyServer tinyproxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2", login);
    ProxyServer microsocks(ProxyServer::Kind::Microsocks, "127.0.0.3", login);
    const std::string closed = "127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    struct Case {
        const char* name;
        std::string proxy;
        bool tunnel;
        CURLcode code;
        long status; // of the answer when there is one
    } cases[] = {
        // tinyproxy answers a wrong password of a plain request with 401, no password with 407.
        {"http, wrong password", tinyproxy.Url("http", wrong), false, CURLE_OK, 401},
        {"http, no password", tinyproxy.Url("http", ProxyLogin{}), false, CURLE_OK, 407},
        {"http, wrong password, tunnel", tinyproxy.Url("http", wrong), true, CURLE_RECV_ERROR, 0},
        {"socks5, wrong password", microsocks.Url("socks5", wrong), false, CURLE_PROXY, 0},
        {"http, closed port", "http://" + closed, false, CURLE_COULDNT_CONNECT, 0},
        {"socks5h, closed port", "socks5h://" + closed, false, CURLE_COULDNT_CONNECT, 0},
    };
    for (const Case& c : cases) {
        const Fetched fetched = FetchThrough(engine.BaseUrl() + "/s?wd=x", Parsed(c.proxy), c.tunnel);
        EXPECT_EQ(fetched.code, c.code) << c.name;
        EXPECT_EQ(fetched.status, c.status) << c.name;
    }
    EXPECT_TRUE(engine.Requests().empty());
}

TEST(ThroughRealProxies, TheHttpClientTellsAProxyFailureAsSuch)
{
    fake::FakeEngine engine;
    ProxyServer tinyproxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2", ProxyLogin{"me", "s3cret"});
    const std::string closed = "127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    for (const std::string& proxy : {"http://" + closed, "socks5h://" + closed,
             tinyproxy.Url("http", ProxyLogin{"me", "wrong"})}) {
        web::HttpRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(engine.Port()) + "/s?wd=x"; // through a tunnel
        request.proxy = Parsed(proxy).CurlUrl();
        const web::HttpResult result = web::Fetch(request);
        EXPECT_EQ(result.error, web::ErrorKind::Proxy) << Parsed(proxy).Masked();
        EXPECT_NE(std::string(web::ErrorKindName(result.error)).find("proxy"), std::string::npos);
    }
    EXPECT_TRUE(engine.Requests().empty());
}

} // namespace
} // namespace pellorin::proxy
