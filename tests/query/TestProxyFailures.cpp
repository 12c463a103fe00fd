// Which failures of a search request through a proxy are the proxy's, so that the request goes
// again through the next one; real proxy servers in front of the fake engine.
#include "fake_engine/FakeEngine.h"
#include "query/FetchPageText.h"
#include "tasks/TaskControl.h"

#include "support/ProxyServers.h"

#include <gtest/gtest.h>

namespace pellorin::query {
namespace {

using namespace std::chrono_literals;
using test::ProxyLogin;
using test::ProxyServer;

TEST(ProxyFailures, TheProxysOwnAnswersAreToldApartFromTheEngines)
{
    fake::FakeEngine engine;
    fake::Behaviour unavailable;
    unavailable.status = 503;
    unavailable.body = "<html>busy</html>";
    engine.SetKeywordBehaviour("busy", unavailable);
    engine.SetPage("x", "<html>x</html>");
    ProxyServer tinyproxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    ProxyServer microsocks(ProxyServer::Kind::Microsocks, "127.0.0.4");
    ProxyServer guardedSocks(ProxyServer::Kind::Microsocks, "127.0.0.5", ProxyLogin{"me", "s3cret"});
    // Through a tunnel: a wrong password is refused before the engine is reached, TLS or not.
    const std::string httpsEngine = "https://127.0.0.1:" + std::to_string(engine.Port());
    const std::string closed = "127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    const std::string nowhere = "http://" + closed; // an engine address nothing answers at
    struct Case {
        const char* name;
        std::string url;
        std::string proxy;
        std::string_view failure; // empty: the engine's answer, kept
    } cases[] = {
        {"the engine's page", engine.BaseUrl() + "/s?wd=x", tinyproxy.Url(), {}},
        {"the engine's own 503, relayed", engine.BaseUrl() + "/s?wd=busy", tinyproxy.Url(), {}},
        {"tinyproxy cannot reach the engine", nowhere + "/s?wd=x", tinyproxy.Url(), kProxyCannotReachServer},
        {"socks5 cannot reach the engine", nowhere + "/s?wd=x", microsocks.Url("socks5"), kNoConnectionThroughProxy},
        {"wrong password", engine.BaseUrl() + "/s?wd=x", guarded.Url("http", ProxyLogin{"me", "wrong"}),
            kProxyRefusedLogin},
        {"closed proxy port", engine.BaseUrl() + "/s?wd=x", "http://" + closed, kNoConnectionThroughProxy},
        {"wrong password, https", httpsEngine + "/s?wd=x", guarded.Url("http", ProxyLogin{"me", "wrong"}),
            kProxyRefusedLogin},
        {"no password, https", httpsEngine + "/s?wd=x", guarded.Url("http", ProxyLogin{}), kProxyRefusedLogin},
        {"socks5, wrong password", engine.BaseUrl() + "/s?wd=x",
            guardedSocks.Url("socks5", ProxyLogin{"me", "wrong"}), kProxyRefusedLogin},
        {"socks5h, wrong password, https", httpsEngine + "/s?wd=x",
            guardedSocks.Url("socks5h", ProxyLogin{"me", "wrong"}), kProxyRefusedLogin},
        {"closed proxy port, https", httpsEngine + "/s?wd=x", "http://" + closed, kNoConnectionThroughProxy},
    };
    for (const Case& c : cases) {
        tasks::TaskControl control;
        const FetchedPage fetched = FetchResultPage(c.url, false, control, 20s, c.proxy);
        EXPECT_EQ(fetched.proxyFailure, c.failure) << c.name;
        // A failure of the proxy keeps none of its page; the engine's page is kept, error or not.
        EXPECT_EQ(fetched.text.empty(), !c.failure.empty()) << c.name;
    }
}

} // namespace
} // namespace pellorin::query
