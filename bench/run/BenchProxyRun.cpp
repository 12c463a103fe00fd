// 40 keywords through 4 proxies (two tinyproxy, two microsocks) in front of the fake engine, at
// an interval of 500 ms. One address keeps 200 ms plus the interval between two searches, so its
// bound is 40 x 0.7 s = 28 s. Each proxy keeps that same pace between its own turns, and the
// window thread waits for none of it, so the run's bound is a quarter of it: 7 s
// (times_proxies_bound is the wall time over it; the goal is 1.05 or less).
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "proxy/ProxyList.h"
#include "web/Encodings.h"

#include "support/ProxyServers.h"
#include "support/RunFixtures.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pellorin;
using test::ProxyServer;

constexpr int kKeywords = 40;
constexpr std::chrono::milliseconds kInterval{500};

void BM_FortyKeywordsThroughFourProxies(benchmark::State& state)
{
    fake::FakeEngine engine;
    text::Text keywords;
    for (int i = 0; i < kKeywords; ++i) {
        const text::Text keyword = "kw" + std::to_string(i);
        keywords += keyword + "\r\n";
        const std::string rawWd = web::UrlEncodeUtf8(keyword, true, true);
        engine.SetPage(rawWd, fake::BuildResultPage(fake::MakeLinkedEntries(engine, {"site.example"}, 10, rawWd), "q"));
    }
    ProxyServer a(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    ProxyServer b(ProxyServer::Kind::Tinyproxy, "127.0.0.3");
    ProxyServer c(ProxyServer::Kind::Microsocks, "127.0.0.4");
    ProxyServer d(ProxyServer::Kind::Microsocks, "127.0.0.5");
    const proxy::ProxyList proxies =
        proxy::ParseProxyList(a.Url() + "\n" + b.Url() + "\n" + c.Url() + "\n" + d.Url("socks5h") + "\n");

    double seconds = 0;
    for (auto _ : state) {
        run::RunPlan plan = test::TestPlan(engine.BaseUrl(), keywords);
        plan.threads = 4;
        plan.interval = kInterval;
        plan.proxies = proxies.proxies;
        plan.endPause = {};
        test::TestRun t(1'000'000); // the run's own waits as they are
        const auto start = std::chrono::steady_clock::now();
        t.run.Start(plan);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engine.ClearRequests();
    }
    const double oneAddressBound = kKeywords * (0.2 + std::chrono::duration<double>(kInterval).count());
    const double proxiesBound = oneAddressBound / static_cast<double>(proxies.proxies.size());
    state.counters["wall_s"] = seconds;
    state.counters["one_address_bound_s"] = oneAddressBound;
    state.counters["times_one_address"] = oneAddressBound / seconds;
    state.counters["times_proxies_bound"] = seconds / proxiesBound;
}
BENCHMARK(BM_FortyKeywordsThroughFourProxies)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
