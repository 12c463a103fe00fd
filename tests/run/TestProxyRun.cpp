// Whole runs through real proxy servers (tinyproxy, microsocks) in front of the fake engine.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "proxy/ProxyList.h"

#include "run/QueryRun.h"
#include "support/Gbk.h"
#include "support/ProxyServers.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace pellorin::run {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::Gbk;
using test::RawWd;
using test::ProxyLogin;
using test::ProxyServer;
using test::TestPlan;
using test::TestRun;
using namespace std::chrono_literals;

// Keywords 0..count-1, the site first on every page.
Text ServeKeywords(FakeEngine& engine, int count)
{
    Text keywords;
    for (int i = 0; i < count; ++i) {
        const Text keyword = Gbk("词") + std::to_string(i);
        keywords += keyword + "\r\n";
        engine.SetPage(RawWd(keyword),
            fake::BuildResultPage(fake::MakeLinkedEntries(engine, {"site.example"}, 1, std::to_string(i)), "q"));
    }
    return keywords;
}

std::vector<proxy::ProxyAddress> Proxies(const std::vector<std::string>& urls)
{
    std::string text;
    for (const std::string& url : urls)
        text += url + "\n";
    proxy::ProxyList list = proxy::ParseProxyList(text);
    EXPECT_TRUE(list.problems.empty()) << proxy::DescribeProblems(list.problems);
    return list.proxies;
}

// The peers the engine saw, in arrival order.
std::vector<std::string> Peers(const FakeEngine& engine)
{
    auto requests = engine.Requests();
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
    std::vector<std::string> peers;
    for (const auto& request : requests)
        peers.push_back(request.peer);
    return peers;
}

TEST(ProxyRun, EachSearchTakesTheNextProxyInTurn)
{
    FakeEngine engine;
    ProxyServer tinyproxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer microsocks(ProxyServer::Kind::Microsocks, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    ProxyServer socksHostname(ProxyServer::Kind::Microsocks, "127.0.0.4");
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 9));
    plan.threads = 1; // one at a time, so that the arrival order is the order of the turns
    plan.proxies = Proxies({tinyproxy.Url(), microsocks.Url(), socksHostname.Url("socks5h")});
    t.run.Start(plan);

    EXPECT_EQ(Peers(engine), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.2",
                                 "127.0.0.3", "127.0.0.4", "127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), "1") << row;
    EXPECT_NE(std::find(t.events.events.begin(), t.events.events.end(), "proxies:3/3"), t.events.events.end());
    EXPECT_TRUE(t.events.summary.troubledProxies.empty());
}

TEST(ProxyRun, EachProxyKeepsThePaceOfOneAddress)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 8));
    plan.interval = 100ms;
    plan.proxies = Proxies({first.Url(), second.Url()});
    t.run.Start(plan);

    // 300 ms (200 ms plus the interval) between two turns of one proxy, as between two searches of
    // one address; 100 ms would be the interval alone. Measured where the searches arrive, with a
    // slack for the way through the proxy, from a proxy's second search on: its first comes late,
    // behind the first connection of all.
    std::map<std::string, std::vector<fake::Clock::time_point>> arrivals;
    for (const auto& request : engine.Requests())
        arrivals[request.peer].push_back(request.arrived);
    ASSERT_EQ(arrivals.size(), 2u);
    for (auto& [peer, times] : arrivals) {
        std::sort(times.begin(), times.end());
        ASSERT_EQ(times.size(), 4u) << peer;
        for (std::size_t i = 2; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 200ms) << peer << " search " << i;
    }
}

TEST(ProxyRun, LandingPagesGoThroughTheProxyOfTheirSearch)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 4));
    plan.threads = 1;
    plan.landingPages = true;
    plan.proxies = Proxies({first.Url(), second.Url()});
    t.run.Start(plan);

    // Search, then its result's link, each pair from one proxy.
    std::vector<std::string> peers;
    for (const auto& request : engine.Requests())
        peers.push_back(request.peer + (request.target.starts_with("/link") ? " link" : " search"));
    EXPECT_EQ(peers, (std::vector<std::string>{"127.0.0.2 search", "127.0.0.2 link", "127.0.0.3 search",
                         "127.0.0.3 link", "127.0.0.2 search", "127.0.0.2 link", "127.0.0.3 search",
                         "127.0.0.3 link"}));
}

TEST(ProxyRun, AWrongPasswordIsToldMaskedAndItsSearchesGoThroughTheOthers)
{
    FakeEngine engine;
    ProxyServer good(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 6));
    plan.proxies = Proxies({guarded.Url("http", ProxyLogin{"me", "wrong-password"}), good.Url()});
    t.run.Start(plan);

    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(t.Table().Cell(row, 2), "1") << row; // no row lost
    for (const std::string& peer : Peers(engine))
        EXPECT_EQ(peer, "127.0.0.2");
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 1u);
    const proxy::ProxyTrouble& trouble = t.events.summary.troubledProxies[0];
    EXPECT_EQ(trouble.address, "http://me:***@127.0.0.1:" + std::to_string(guarded.Port()));
    EXPECT_EQ(trouble.lastFailure, "the proxy refused the user name or password");
    EXPECT_NE(std::find(t.events.events.begin(), t.events.events.end(), "proxies:1/2"), t.events.events.end());
}

TEST(ProxyRun, ADeadProxyRestsAndTheRunCompletesThroughTheOthers)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    const std::string dead = "socks5h://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 10));
    plan.proxies = Proxies({dead, first.Url(), second.Url()});
    t.run.Start(plan);

    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(t.Table().Cell(row, 2), "1") << row;
        EXPECT_EQ(t.Table().PageStatusOf(row), query::PageStatus::Results) << row;
    }
    const std::vector<std::string> peers = Peers(engine);
    EXPECT_EQ(peers.size(), 10u); // each keyword once: the dead proxy's went again through another
    EXPECT_EQ(std::count(peers.begin(), peers.end(), "127.0.0.2") + std::count(peers.begin(), peers.end(), "127.0.0.3"),
        10);
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 1u);
    EXPECT_EQ(t.events.summary.troubledProxies[0].address, dead);
    EXPECT_GE(t.events.summary.troubledProxies[0].failures, 1);
}

// No proxy of the list can carry a request: the run does not wait out their rests (30 s and
// more) keyword after keyword, but says so and fails the keywords at once. Through an https://
// engine the wrong password is told as such, from the tunnel's refusal.
TEST(ProxyRun, WhenEveryProxyHasFailedTheRunSaysSoAndTheKeywordsFailWithoutWaiting)
{
    FakeEngine engine;
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.2", ProxyLogin{"me", "s3cret"});
    const std::string dead = "socks5h://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    TestRun t;
    RunPlan plan = TestPlan("https://127.0.0.1:" + std::to_string(engine.Port()), ServeKeywords(engine, 12));
    plan.threads = 2;
    plan.proxies = Proxies({guarded.Url("http", ProxyLogin{"me", "wrong-password"}), dead});
    const auto start = std::chrono::steady_clock::now();
    t.run.Start(plan);

    EXPECT_LT(std::chrono::steady_clock::now() - start, 25s); // less than one rest of a failed proxy
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(t.Table().PageOutcomeOf(row),
            query::PageOutcome(query::PageStatus::Failed, outcome::FailureReason::NoUsableProxy))
            << row;
        EXPECT_EQ(t.Table().Cell(row, 2), "-") << row;
    }
    EXPECT_TRUE(engine.Requests().empty());
    EXPECT_NE(std::find(t.events.events.begin(), t.events.events.end(), "no-usable-proxy"), t.events.events.end());
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 2u);
    EXPECT_EQ(t.events.summary.troubledProxies[0].lastFailure, "the proxy refused the user name or password");
    EXPECT_EQ(t.events.summary.troubledProxies[1].lastFailure, "no connection through the proxy");
}

TEST(ProxyRun, AProxyThatGetsTheVerificationPageRestsWhileTheOthersCarryOn)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 8));
    plan.threads = 1;
    plan.proxies = Proxies({first.Url(), second.Url()});
    // The first keyword, which goes through the first proxy, is sent to the verification page.
    Behaviour verification;
    verification.status = 302;
    verification.headers = {{"Location", "/wappass.baidu.com/static/captcha/tuxing.html"}};
    engine.SetKeywordBehaviour(RawWd(Gbk("词0")), verification);
    t.run.Start(plan);

    const std::vector<std::string> peers = Peers(engine);
    ASSERT_EQ(peers.size(), 8u);
    EXPECT_EQ(peers[0], "127.0.0.2");
    for (std::size_t i = 1; i < peers.size(); ++i)
        EXPECT_EQ(peers[i], "127.0.0.3") << i;
    EXPECT_EQ(t.Table().PageStatusOf(0), query::PageStatus::Blocked);
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 1u);
    EXPECT_EQ(t.events.summary.troubledProxies[0].blocks, 1);
}

// With the back-off of blocked pages: the proxy rests for it while the keyword is asked again
// through the other; the run itself never backs off.
TEST(ProxyRun, WithABackOffTheBlockedKeywordGoesAgainThroughAnotherProxy)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    TestRun t;
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 6));
    plan.threads = 1;
    plan.proxies = Proxies({first.Url(), second.Url()});
    plan.backOff = BlockedBackOff{600s, 3600s};
    engine.SetVerification(RawWd(Gbk("词0")), 1);
    t.run.Start(plan);

    const std::vector<std::string> peers = Peers(engine);
    ASSERT_EQ(peers.size(), 7u);
    EXPECT_EQ(peers[0], "127.0.0.2");
    for (std::size_t i = 1; i < peers.size(); ++i)
        EXPECT_EQ(peers[i], "127.0.0.3") << i;
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(t.Table().Cell(row, 2), "1") << row;
        EXPECT_EQ(t.Table().PageStatusOf(row), query::PageStatus::Results) << row;
    }
    EXPECT_EQ(t.events.RowsDone().size(), 6u);
    for (const std::string& event : t.events.events)
        EXPECT_FALSE(event.starts_with("back-off")) << event;
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 1u);
    EXPECT_EQ(t.events.summary.troubledProxies[0].blocks, 1);
}

// Every proxy rests after the verification page: the run backs off until the first is usable
// again, then asks the keyword again; each further block of the proxy doubles its rest.
TEST(ProxyRun, WhenEveryProxyRestsAfterAVerificationPageTheRunBacksOff)
{
    FakeEngine engine;
    ProxyServer only(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    TestRun t(/*longestWait=*/10'000);
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 1)); // alone: no page resets the rest between
    plan.threads = 1;
    plan.proxies = Proxies({only.Url()});
    plan.backOff = BlockedBackOff{200ms, 1000ms};
    engine.SetVerification(RawWd(Gbk("词0")), 2);
    t.run.Start(plan);

    std::vector<long long> backOffs;
    for (const std::string& event : t.events.events) {
        if (event.starts_with("back-off:"))
            backOffs.push_back(std::stoll(event.substr(9)));
    }
    ASSERT_FALSE(backOffs.empty());
    for (const long long length : backOffs)
        EXPECT_LE(length, 400) << "no longer than the proxy's rest";
    EXPECT_NE(std::find(t.events.states.begin(), t.events.states.end(), RunState::BackingOff), t.events.states.end());
    EXPECT_EQ(t.Table().Cell(0, 2), "1");
    EXPECT_EQ(t.events.RowsDone(), (std::vector<std::pair<int, query::PageStatus>>{{0, query::PageStatus::Results}}));
    // The proxy's rests: 200 ms after the first block, 400 ms after the second.
    auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
    EXPECT_GE(requests[1].arrived - requests[0].arrived, 200ms);
    EXPECT_GE(requests[2].arrived - requests[1].arrived, 400ms);
    ASSERT_EQ(t.events.summary.troubledProxies.size(), 1u);
    EXPECT_EQ(t.events.summary.troubledProxies[0].blocks, 2);
}

TEST(ProxyRun, StopEndsTheRunWhileRequestsHangInTheProxies)
{
    FakeEngine engine;
    ProxyServer first(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer second(ProxyServer::Kind::Microsocks, "127.0.0.3");
    std::chrono::steady_clock::time_point stopped;
    int started = 0;
    TestRun t(20, [&](std::function<void()> body) {
        // After the fourth submission (the run's window thread waits for no proxy), once the
        // four requests hang in the proxies, stop.
        if (++started == 4) {
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(engine.WaitForRequests(4, 30s));
                stopped = std::chrono::steady_clock::now();
                t.run.Stop();
            });
        }
        return tasks::StartSystemThread(std::move(body));
    });
    RunPlan plan = TestPlan(engine.BaseUrl(), ServeKeywords(engine, 8));
    plan.requestTimeout = 120s;
    plan.proxies = Proxies({first.Url(), second.Url()});
    Behaviour hang;
    hang.hang = true;
    for (int i = 0; i < 8; ++i)
        engine.SetKeywordBehaviour(RawWd(Gbk("词") + std::to_string(i)), hang);
    t.run.Start(plan);

    // Far below the request time-out: the run did not wait for the hanging requests.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 30s);
    EXPECT_TRUE(t.events.summary.stopped);
}

} // namespace
} // namespace pellorin::run
